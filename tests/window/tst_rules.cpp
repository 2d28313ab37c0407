/*
 * Checks the table of audio file types, the matching of paths against lists of type names, and the
 * loading of pictures. The type table is shared by the whole process: it is filled before the
 * first test, emptied and refilled in the middle of registeredTypes, and released at the end. Qt
 * Test runs the slots in the order they are declared, so the matching rows depend on that refill.
 * The picture tests don't use the table; the last one works on a shelf and a temporary folder of
 * its own.
 */
#include "audio/audiotypes.h"
#include "window/pictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AudioTypes::Init(); }
    void cleanupTestCase() { AudioTypes::Release(); }

    void allText() {
        QCOMPARE(AudioTypes::All(), QStringLiteral("audio/aac;audio/aiff;audio/m4a;audio/mp3;audio/mpeg;"
                                                   "audio/mpeg3;audio/wav;video/quicktime;"));
    }

    // The eight types, registered in order, with their codes to the letter.
    void registeredTypes() {
        // Fields are compared exactly, so the trailing space in "M4A " and "Mp3 " counts, as does
        // the order of the extensions. Types may share an extension: .mp3 stands under audio/mp3,
        // audio/mpeg and audio/mpeg3.
        const std::vector<FileType> expected = {
            {"audio/aac", ".aac;.adts", "adts", "TVOD"},
            {"audio/aiff", ".aiff;.aif;.aifc;.cdda", "AIFF", "TVOD"},
            {"audio/m4a", ".m4a", "M4A ", "hook"},
            {"audio/mp3", ".mp3;.swa", "Mp3 ", "TVOD"},
            {"audio/mpeg", ".mpeg;.mpg;.m1s;.m1a;.mp2;.mpm;.mpa;.m2a;.mp3;.swa", "MPEG", "TVOD"},
            {"audio/mpeg3", ".mp3;.swa", "Mp3 ", "TVOD"},
            {"audio/wav", ".wav;.bwf", ".WAV", "TVOD"},
            {"video/quicktime", ".moov;.mov;.qt;.mqv", "MooV", "TVOD"},
        };
        const auto& got = FileTypeRegistry::Registered();
        // A failed QCOMPARE leaves the function, so the loop below never indexes past the end of
        // the expected list.
        QCOMPARE(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].Name, expected[i].Name);
            QCOMPARE(got[i].Extensions, expected[i].Extensions);
            QCOMPARE(got[i].MacType, expected[i].MacType);
            QCOMPARE(got[i].MacCreator, expected[i].MacCreator);
        }
        // A second set-up registers nothing twice; release withdraws all, and
        // the set can be built again.
        AudioTypes::Init();
        QCOMPARE(FileTypeRegistry::Registered().size(), expected.size());
        AudioTypes::Release();
        QVERIFY(FileTypeRegistry::Registered().empty());
        QVERIFY(!AudioTypes::Matches("/x/a.wav", AudioTypes::All()));
        // Needed by the tests that follow: matches_data takes its list from All(), and its
        // positive rows need the types registered.
        AudioTypes::Init();
        QCOMPARE(FileTypeRegistry::Registered().size(), expected.size());
    }

    void matches_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("types");
        QTest::addColumn<bool>("matched");
        const QString all = AudioTypes::All();
        QTest::newRow("wav") << "/music/a.wav" << all << true;
        QTest::newRow("upper case") << "/music/A.WAV" << all << true;
        QTest::newRow("mixed case aiff") << "/music/a.AiFf" << all << true;
        // Three registered types carry .mp3; a hit in one of them is enough.
        QTest::newRow("mp3 of three types") << "/music/a.mp3" << all << true;
        // The entry at the very end of the table, so a search that stopped one short would fail
        // here.
        QTest::newRow("last type, last extension") << "/m/clip.mqv" << all << true;
        QTest::newRow("bwf") << "/m/take.bwf" << all << true;
        QTest::newRow("m4a") << "song.m4a" << all << true;
        QTest::newRow("flac is not taken") << "/music/a.flac" << all << false;
        // The name ends in the letters "wav" but has no dot before them.
        QTest::newRow("no extension") << "/music/wav" << all << false;
        QTest::newRow("extension in a folder name only") << "/music.wav/readme" << all << false;
        QTest::newRow("extension must end the name") << "/music/a.wav.txt" << all << false;
        QTest::newRow("empty path") << "" << all << false;
        // clang-format off
        QTest::newRow("only types named in the list") << "/music/a.wav" << "audio/aac;audio/mp3;" << false;
        // The list also works without a closing semicolon.
        QTest::newRow("a named type")                 << "/music/a.mp3" << "audio/mpeg3"          << true;
        QTest::newRow("empty list")                   << "/music/a.wav" << ""                     << false;
        // The list is read by type name: .wav is registered, but under audio/wav, so this name
        // brings in no extension.
        QTest::newRow("unknown name")                 << "/music/a.wav" << "audio/x-wav;"         << false;
        // clang-format on
    }
    void matches() {
        QFETCH(QString, path);
        QFETCH(QString, types);
        QFETCH(bool, matched);
        QCOMPARE(AudioTypes::Matches(path, types), matched);
    }

    // Every picture is found beside the executable, as the build lays it out.
    void picturesBesideExecutable() {
        const QPixmap smileys[] = {Smily0(), Smily1(), Smily2(), Smily3()};
        // A null pixmap measures 0 x 0, so the size check also proves that each face was loaded.
        for (const QPixmap& pm : smileys)
            QCOMPARE(pm.size(), QSize(70, 70));
        QVERIFY(!Pfeilli2().isNull());
        QVERIFY(!Pfeilre2().isNull());
        QVERIFY(!SonivaraIcon().isNull());
    }

    // Missing or not a picture: nothing, and the next request looks again.
    // Once loaded, the picture is held even if the file goes away.
    void picturesRetryAndHold() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString folder = tmp.filePath("resources");
        const QString source = QDir(qEnvironmentVariable("SONIVARA_SOURCE_DIR")).filePath("resources");
        // One shelf serves the whole test, over a folder that doesn't exist yet; a fresh shelf for
        // each step would not show that a failed request is tried again.
        pictures::Shelf shelf({folder});

        QVERIFY(shelf.get(pictures::kSmily2).isNull()); // no folder
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(shelf.get(pictures::kSmily2).isNull()); // no file
        QFile junk(QDir(folder).filePath("Smily 2.gif"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("GIF89a but not really");
        // Closing flushes the junk bytes to disk, so the next request meets a file with content.
        junk.close();
        QVERIFY(shelf.get(pictures::kSmily2).isNull()); // not a picture
        // QFile::copy refuses to overwrite, so the junk must go before the real picture can take
        // its name.
        QVERIFY(junk.remove());
        QVERIFY(QFile::copy(QDir(source).filePath("Smily 2.gif"), junk.fileName()));
        const QPixmap loaded = shelf.get(pictures::kSmily2);
        QCOMPARE(loaded.size(), QSize(70, 70));
        QVERIFY(QFile::remove(junk.fileName()));
        // Equal cache keys mean the same pixmap data, not merely an equal picture; the file is
        // already gone, so it can't have been read again.
        QCOMPARE(shelf.get(pictures::kSmily2).cacheKey(), loaded.cacheKey());

        // A name without an extension is read by its content.
        QVERIFY(shelf.get(pictures::kPfeilre2).isNull());
        QVERIFY(QFile::copy(QDir(source).filePath("Pfeil_re2"), QDir(folder).filePath("Pfeil_re2")));
        QVERIFY(!shelf.get(pictures::kPfeilre2).isNull());
    }
};

QTEST_MAIN(TestRules)
#include "tst_rules.moc"
