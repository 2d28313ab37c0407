/*
 * Table-driven checks of functions that return a plain value for plain arguments: the random pick
 * of X, the window layout, the time label and the key handling. Qt Test calls a slot ending in
 * _data first and then runs its partner once per row, where QFETCH reads the columns by name, so a
 * column and its fetch must agree in name and type. Key handling is tested in two halves that meet
 * in the middle: text() checks the string made from a key press, command() the action chosen for
 * such a string. No state passes between the slots.
 */
#include "core/draw.h"
#include "core/keycommand.h"
#include "core/layout.h"
#include "core/timeformat.h"

#include <QTest>
#include <cmath>
#include <limits>
#include <random>

class TestPure : public QObject {
    Q_OBJECT

private slots:
    // xvalue is the X of the trial before, 0 when there was none; next is 1 for A and 2 for B. The
    // limits lean towards a change: after A, B takes the r from 0.45 up to 1, and after B, A takes
    // those from 0 up to 0.55, a share of 55 in 100 either way.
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
        // 0.5 lies above the limits 0.35 and 0.45, so the expected A means that an unknown xvalue
        // is held to the 0.55 limit, like a draw after B.
        QTest::newRow("xvalue out of range") << 99 << 0.5 << 1;
    }
    void drawX() {
        QFETCH(int, xvalue);
        QFETCH(double, r);
        QFETCH(int, next);
        // The leading :: reaches the free function; inside the class the plain name would find
        // this slot instead.
        QCOMPARE(::drawX(xvalue, r), next);
    }

    // Over many trials: the first X of a run is B in 65 of 100, and X changes
    // from one trial to the next in 55 of 100.
    void drawFrequencies() {
        // A fixed seed, and a generator whose sequence the C++ standard lays down, give the same
        // counts on each run.
        std::mt19937_64 gen(20260101);
        // The top 53 bits, as many as a double holds exactly, times 2 to the power of -53: r runs
        // from 0 up to, but not including, 1.
        auto r = [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; };
        constexpr int n = 100000;
        int firstB = 0;
        int changes = 0;
        int x = 1;
        for (int i = 0; i < n; ++i) {
            // Each round makes two separate draws: one with xvalue 0, which counts first picks,
            // and one that carries a single long run forward in x.
            firstB += ::drawX(0, r()) == 2;
            const int next = ::drawX(x, r());
            changes += next != x;
            x = next;
        }
        // The standard deviation of this share is about sqrt(0.65 * 0.35 / 100000) = 0.0015, so
        // 0.005 leaves room for a little over three of them. Fewer trials would need a wider
        // margin.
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
        // Each rectangle is left, top, width, height. The first group follows the right edge in
        // two ways. Some pieces stretch: StaticText1 keeps 14 on both sides, so its width is 390 -
        // 28 = 362 and 760 - 28 = 732. Others move at a fixed size: Yes starts 75 before the
        // window's right edge, at 390 - 75 = 315 and 760 - 75 = 685.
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
        // A place added to the layout without a row here fails at this count.
        QCOMPARE(std::size(rows), layout::Places().size());
        for (const Row& row : rows) {
            // The name goes in as a C string and is stored as the QString that the column asks
            // for.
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
        // An unknown name has to end the test here, before the pointer is dereferenced below.
        QVERIFY(place);
        QCOMPARE(layout::FollowWidth(*place, width), rect);
    }

    // At the narrowest width Play B's right edge meets the white area's and the player's.
    void narrowestEdgesMeet() {
        // The name must be one that FindPlace knows, as its result is dereferenced at once.
        auto right = [](const char* name) {
            return layout::FollowWidth(*layout::FindPlace(name), 390).right();
        };
        QCOMPARE(right("PushButtonB"), 375); // QRect::right() is left + width - 1: edge at 376
        // 14 + 362 - 1 = 375, the same as 291 + 85 - 1 for PushButtonB.
        QCOMPARE(right("Rectangle1"), 375);
        QCOMPARE(right("MoviePlayer1"), 375);
    }

    // Ticks stand at 32, 66, 100 and so on, 34 apart, up to and including the player's width. At
    // 452 the thirteenth is at 32 + 34 * 12 = 440, and the next, 474, would be too far out. A
    // width of 66 still keeps the tick at 66, while 31 falls short of the first.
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
        // -1 stands for "no tick" in the table, because back() must not be called on an empty
        // vector.
        QCOMPARE(ticks.empty() ? -1 : ticks.back(), last);
    }

    // Seconds are rounded to a whole number before they are split into minutes and seconds: 59.6
    // becomes 60 and then 1:00, never 0:60.
    void timeText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("start") << 0.0 << "0:00";
        QTest::newRow("just under half") << 0.49 << "0:00";
        QTest::newRow("half rounds up") << 0.5 << "0:01";
        QTest::newRow("59.4") << 59.4 << "0:59";
        QTest::newRow("59.6 carries into minutes") << 59.6 << "1:00";
        QTest::newRow("60.4") << 60.4 << "1:00";
        QTest::newRow("119.6") << 119.6 << "2:00";
        QTest::newRow("65") << 65.0 << "1:05";
        QTest::newRow("754") << 754.0 << "12:34";
        QTest::newRow("6000 has no hours") << 6000.0 << "100:00";
        QTest::newRow("negative") << -3.0 << "0:00";
        QTest::newRow("tiny negative") << -0.4 << "0:00";
        QTest::newRow("NaN") << nan << "0:00";
        QTest::newRow("minus infinity") << -inf << "0:00";
        QTest::newRow("infinity") << inf << "0:00";
        // The cap is 10^12 seconds: 16666666666 * 60 + 40 = 1000000000000. Infinity is not capped
        // but shown as 0:00, like NaN.
        QTest::newRow("absurdly long is capped") << 1e300 << "16666666666:40";
    }
    void timeText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(PlayTimeText(seconds), text);
    }

    void command_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("command");
        // The enum is stored as an int, and command() converts the result in the same way before
        // comparing.
        const auto row = [](const char* name, QString key, KeyCommand c) {
            QTest::newRow(name) << key << int(c);
        };
        row("space", " ", KeyCommand::PlayStop);
        row("a", "a", KeyCommand::PlayA);
        row("b", "b", KeyCommand::PlayB);
        row("x", "x", KeyCommand::PlayX);
        row("r", "r", KeyCommand::Reset);
        row("c", "c", KeyCommand::Clear);
        row("<", "<", KeyCommand::VoteA);
        row(">", ">", KeyCommand::VoteB);
        // Codes 28 and 29 are the strings that text_data() expects keyText to give for the arrow
        // keys, so these rows and those must change together.
        row("left arrow", QString(QChar(28)), KeyCommand::VoteA);
        row("right arrow", QString(QChar(29)), KeyCommand::VoteB);
        row("upper A", "A", KeyCommand::PlayA);
        row("upper B", "B", KeyCommand::PlayB);
        row("upper X", "X", KeyCommand::PlayX);
        row("upper R", "R", KeyCommand::Reset);
        row("upper C", "C", KeyCommand::Clear);
        row("other letter", "d", KeyCommand::None);
        row("digit", "1", KeyCommand::None);
        row("return", "\r", KeyCommand::None);
        row("tab", "\t", KeyCommand::None);
        row("empty", "", KeyCommand::None);
        // The string starts with a known letter but still gives no command: the key has to match
        // as a whole.
        row("two characters", "ab", KeyCommand::None);
        row("up arrow code", QString(QChar(30)), KeyCommand::None);
    }
    void command() {
        QFETCH(QString, key);
        QFETCH(int, command);
        QCOMPARE(int(keyCommand(key)), command);
    }

    // typed is the text that came with the key press. The left and right arrows bring none and get
    // a code of their own; a key with text hands it on unchanged.
    void text_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::newRow("left arrow") << int(Qt::Key_Left) << "" << QString(QChar(28));
        QTest::newRow("right arrow") << int(Qt::Key_Right) << "" << QString(QChar(29));
        // No code for this arrow: the empty string leads to KeyCommand::None, as the "empty" row
        // of command_data() shows.
        QTest::newRow("up arrow") << int(Qt::Key_Up) << ""
                                  << "";
        QTest::newRow("letter") << int(Qt::Key_A) << "a"
                                << "a";
        // The case is kept here; it is keyCommand that treats "A" and "a" alike.
        QTest::newRow("shifted letter") << int(Qt::Key_A) << "A"
                                        << "A";
        QTest::newRow("less than") << int(Qt::Key_Less) << "<"
                                   << "<";
        QTest::newRow("space") << int(Qt::Key_Space) << " "
                               << " ";
    }
    void text() {
        QFETCH(int, qtKey);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QCOMPARE(keyText(qtKey, typed), key);
    }
};

// Runs without an application object, so what is tested here must not come to need one, as widgets
// do.
QTEST_APPLESS_MAIN(TestPure)
#include "tst_pure.moc"
