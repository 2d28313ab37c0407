#include "audio/audiotypes.h"
#include "core/draw.h"
#include "core/layout.h"
#include "window/pictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <random>

class TestRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AudioTypes::Init(); }
    void cleanupTestCase() { AudioTypes::Release(); }

    void drawX_data() {
        QTest::addColumn<int>("xvalue");
        QTest::addColumn<double>("r");
        QTest::addColumn<int>("next");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The first draw of a run turns to B from r = 0.35, a draw after A
        // from 0.45, a draw after B from 0.55.
        QTest::newRow("first, r 0") << 0 << 0.0 << 1;
        QTest::newRow("first, below 0.35") << 0 << 0.3499 << 1;
        QTest::newRow("first, above 0.35") << 0 << 0.3501 << 2;
        QTest::newRow("first, r near 1") << 0 << 0.999999 << 2;
        QTest::newRow("after A, below 0.45") << 1 << 0.4499 << 1;
        QTest::newRow("after A, above 0.45") << 1 << 0.4501 << 2;
        QTest::newRow("after B, below 0.55") << 2 << 0.5499 << 1;
        QTest::newRow("after B, above 0.55") << 2 << 0.5501 << 2;
        QTest::newRow("after B, r near 1") << 2 << 0.999999 << 2;
        QTest::newRow("after B, r 0") << 2 << 0.0 << 1;
        // Nonsense in still gives A or B.
        QTest::newRow("r NaN") << 1 << nan << 1;
        QTest::newRow("r huge") << 1 << 1e300 << 2;
        QTest::newRow("r negative") << 2 << -5.0 << 1;
        QTest::newRow("xvalue out of range") << 99 << 0.5 << 1;
    }
    void drawX() {
        QFETCH(int, xvalue);
        QFETCH(double, r);
        QFETCH(int, next);
        QCOMPARE(::drawX(xvalue, r), next);
    }

    // Over many trials: the first X of a run is B in 65 of 100, and X changes
    // from one trial to the next in 55 of 100.
    void drawFrequencies() {
        std::mt19937_64 gen(20260101);
        auto r = [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; };
        constexpr int n = 100000;
        int firstB = 0;
        int changes = 0;
        int x = 1;
        for (int i = 0; i < n; ++i) {
            firstB += ::drawX(0, r()) == 2;
            const int next = ::drawX(x, r());
            changes += next != x;
            x = next;
        }
        QVERIFY2(std::abs(firstB / double(n) - 0.65) < 0.005, qPrintable(QString::number(firstB)));
        QVERIFY2(std::abs(changes / double(n) - 0.55) < 0.005, qPrintable(QString::number(changes)));
    }

    // Expected places at the narrowest, the design and the widest width.
    void followWidth_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<QRect>("rect");
        struct Row {
            const char* name;
            QRect at390, at480, at760;
        };
        const Row rows[] = {
            {"StaticText1", {14, 14, 362, 52}, {14, 14, 452, 52}, {14, 14, 732, 52}},
            {"Rectangle1", {14, 138, 362, 152}, {14, 138, 452, 152}, {14, 138, 732, 152}},
            {"MoviePlayer1", {14, 76, 362, 14}, {14, 76, 452, 14}, {14, 76, 732, 14}},
            {"CanvasRuler", {14, 92, 362, 20}, {14, 92, 452, 20}, {14, 92, 732, 20}},
            {"ProgressBar1", {22, 226, 290, 12}, {22, 226, 380, 12}, {22, 226, 660, 12}},
            {"ProgressBar2", {22, 262, 290, 12}, {22, 262, 380, 12}, {22, 262, 660, 12}},
            {"Yes", {315, 226, 26, 13}, {405, 226, 26, 13}, {685, 226, 26, 13}},
            {"No", {315, 262, 26, 13}, {405, 262, 26, 13}, {685, 262, 26, 13}},
            {"CanvasY", {345, 220, 23, 23}, {435, 220, 23, 23}, {715, 220, 23, 23}},
            {"CanvasN", {345, 257, 23, 23}, {435, 257, 23, 23}, {715, 257, 23, 23}},
            {"PushButtonC", {307, 302, 69, 20}, {397, 302, 69, 20}, {677, 302, 69, 20}},
            // locked left only, or not at all: they stay
            {"BevelButton2", {307, 167, 53, 24}, {307, 167, 53, 24}, {307, 167, 53, 24}},
            {"BevelButton1", {120, 167, 53, 24}, {120, 167, 53, 24}, {120, 167, 53, 24}},
            {"CanvasSmiley", {205, 144, 70, 70}, {205, 144, 70, 70}, {205, 144, 70, 70}},
            {"PushButtonA", {104, 112, 85, 20}, {104, 112, 85, 20}, {104, 112, 85, 20}},
            {"PushButtonB", {291, 112, 85, 20}, {291, 112, 85, 20}, {291, 112, 85, 20}},
            {"PushButtonX", {206, 112, 69, 20}, {206, 112, 69, 20}, {206, 112, 69, 20}},
            {"CheckBox1", {95, 302, 102, 20}, {95, 302, 102, 20}, {95, 302, 102, 20}},
            {"PushButtonR", {14, 302, 69, 20}, {14, 302, 69, 20}, {14, 302, 69, 20}},
            {"Zeit", {46, 116, 56, 11}, {46, 116, 56, 11}, {46, 116, 56, 11}},
        };
        QCOMPARE(std::size(rows), layout::Places().size());
        for (const Row& row : rows) {
            QTest::addRow("%s at 390", row.name) << row.name << 390 << row.at390;
            QTest::addRow("%s at 480", row.name) << row.name << 480 << row.at480;
            QTest::addRow("%s at 760", row.name) << row.name << 760 << row.at760;
        }
    }
    void followWidth() {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(QRect, rect);
        const layout::Place* place = layout::FindPlace(name.toLatin1().constData());
        QVERIFY(place);
        QCOMPARE(layout::FollowWidth(*place, width), rect);
    }

    // At the narrowest width Play B's right edge meets the white area's and the player's.
    void narrowestEdgesMeet() {
        auto right = [](const char* name) {
            return layout::FollowWidth(*layout::FindPlace(name), 390).right();
        };
        QCOMPARE(right("PushButtonB"), 375); // QRect::right() is left + width - 1: edge at 376
        QCOMPARE(right("Rectangle1"), 375);
        QCOMPARE(right("MoviePlayer1"), 375);
    }

    void rulerTicks_data() {
        QTest::addColumn<int>("playerWidth");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("last");
        QTest::newRow("design 452") << 452 << 13 << 440;
        QTest::newRow("narrowest 362") << 362 << 10 << 338;
        QTest::newRow("widest 732") << 732 << 21 << 712;
        QTest::newRow("exactly on a tick") << 66 << 2 << 66;
        QTest::newRow("too narrow for one") << 31 << 0 << -1;
        QTest::newRow("negative") << -10 << 0 << -1;
    }
    void rulerTicks() {
        QFETCH(int, playerWidth);
        QFETCH(int, count);
        QFETCH(int, last);
        const std::vector<int> ticks = layout::RulerTicks(playerWidth);
        QCOMPARE(int(ticks.size()), count);
        for (size_t i = 0; i < ticks.size(); ++i)
            QCOMPARE(ticks[i], 32 + 34 * int(i));
        QCOMPARE(ticks.empty() ? -1 : ticks.back(), last);
    }

    void allText() {
        QCOMPARE(AudioTypes::All(), QStringLiteral("audio/aac;audio/aiff;audio/m4a;audio/mp3;audio/mpeg;"
                                                   "audio/mpeg3;audio/wav;video/quicktime;"));
    }

    // The eight types, registered in order, with their codes to the letter.
    void registeredTypes() {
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
        QTest::newRow("mp3 of three types") << "/music/a.mp3" << all << true;
        QTest::newRow("last type, last extension") << "/m/clip.mqv" << all << true;
        QTest::newRow("bwf") << "/m/take.bwf" << all << true;
        QTest::newRow("m4a") << "song.m4a" << all << true;
        QTest::newRow("flac is not taken") << "/music/a.flac" << all << false;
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

    // Every picture is found beside the executable, as the build lays it out.
    void picturesBesideExecutable() {
        const QPixmap smileys[] = {Smily0(), Smily1(), Smily2(), Smily3()};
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
        pictures::Shelf shelf({folder});

        QVERIFY(shelf.get(pictures::kSmily2).isNull()); // no folder
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(shelf.get(pictures::kSmily2).isNull()); // no file
        QFile junk(QDir(folder).filePath("Smily 2.gif"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("GIF89a but not really");
        junk.close();
        QVERIFY(shelf.get(pictures::kSmily2).isNull()); // not a picture
        QVERIFY(junk.remove());
        QVERIFY(QFile::copy(QDir(source).filePath("Smily 2.gif"), junk.fileName()));
        const QPixmap loaded = shelf.get(pictures::kSmily2);
        QCOMPARE(loaded.size(), QSize(70, 70));
        QVERIFY(QFile::remove(junk.fileName()));
        QCOMPARE(shelf.get(pictures::kSmily2).cacheKey(), loaded.cacheKey());

        // A name without an extension is read by its content.
        QVERIFY(shelf.get(pictures::kPfeilre2).isNull());
        QVERIFY(QFile::copy(QDir(source).filePath("Pfeil_re2"), QDir(folder).filePath("Pfeil_re2")));
        QVERIFY(!shelf.get(pictures::kPfeilre2).isNull());
    }
};

QTEST_MAIN(TestRules)
#include "tst_rules.moc"
