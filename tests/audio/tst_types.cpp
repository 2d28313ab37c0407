// Which files a drag may carry: the eight types the program registers and
// what their extensions let through.
#include "audio/audiotypes.h"

#include <QTest>

class TestTypes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AudioTypes::Init(); }
    void cleanupTestCase() { AudioTypes::Release(); }

    // The list the window registers for drops names every registered type,
    // in order; set-up registers nothing twice, release withdraws every type,
    // and the set can be built again.
    void registration() {
        const auto names = [] {
            QString all;
            for (const FileType& t : FileTypeRegistry::Registered())
                all += t.Name + u';';
            return all;
        };
        QCOMPARE(FileTypeRegistry::Registered().size(), size_t(8));
        QCOMPARE(AudioTypes::All(), names());
        AudioTypes::Init();
        QCOMPARE(FileTypeRegistry::Registered().size(), size_t(8));
        AudioTypes::Release();
        QVERIFY(FileTypeRegistry::Registered().empty());
        QVERIFY(!AudioTypes::Matches("/x/a.wav", AudioTypes::All()));
        AudioTypes::Init();
        QCOMPARE(AudioTypes::All(), names());
    }

    void matches_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("types");
        QTest::addColumn<bool>("matched");
        const QString all = AudioTypes::All();
        // Every extension a drag may carry, once.
        for (const char* ext :
             {"aac", "adts", "aiff", "aif", "aifc", "cdda", "m4a", "mp3",  "swa", "mpeg", "mpg", "m1s",
              "m1a", "mp2",  "mpm",  "mpa", "m2a",  "wav",  "bwf", "moov", "mov", "qt",   "mqv"})
            QTest::addRow(".%s", ext) << QStringLiteral("/music/a.%1").arg(QLatin1String(ext)) << all << true;
        QTest::newRow("upper case") << "/music/A.WAV" << all << true;
        QTest::newRow("mixed case aiff") << "/music/a.AiFf" << all << true;
        QTest::newRow("no folder") << "song.m4a" << all << true;
        QTest::newRow("flac is not taken") << "/music/a.flac" << all << false;
        QTest::newRow("a picture is not taken") << "/music/cover.jpg" << all << false;
        QTest::newRow("no extension") << "/music/wav" << all << false;
        QTest::newRow("extension in a folder name only") << "/music.wav/readme" << all << false;
        QTest::newRow("extension must end the name") << "/music/a.wav.txt" << all << false;
        QTest::newRow("empty path") << "" << all << false;
        // clang-format off
        QTest::newRow("only types named in the list") << "/music/a.wav" << "audio/aac;audio/mp3;" << false;
        QTest::newRow("a named type")                 << "/music/a.mp3" << "audio/mpeg3"          << true;
        QTest::newRow("empty list")                   << "/music/a.wav" << ""                     << false;
        QTest::newRow("unknown name")                 << "/music/a.wav" << "audio/x-wav;"         << false;
        // clang-format on
    }
    void matches() {
        QFETCH(QString, path);
        QFETCH(QString, types);
        QFETCH(bool, matched);
        QCOMPARE(AudioTypes::Matches(path, types), matched);
    }
};

QTEST_APPLESS_MAIN(TestTypes)
#include "tst_types.moc"
