#include "core/keycommand.h"
#include "core/timeformat.h"

#include <QTest>
#include <limits>

class TestPure : public QObject {
    Q_OBJECT

private slots:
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
        row("two characters", "ab", KeyCommand::None);
        row("up arrow code", QString(QChar(30)), KeyCommand::None);
    }
    void command() {
        QFETCH(QString, key);
        QFETCH(int, command);
        QCOMPARE(int(keyCommand(key)), command);
    }

    void text_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::newRow("left arrow") << int(Qt::Key_Left) << "" << QString(QChar(28));
        QTest::newRow("right arrow") << int(Qt::Key_Right) << "" << QString(QChar(29));
        QTest::newRow("up arrow") << int(Qt::Key_Up) << ""
                                  << "";
        QTest::newRow("letter") << int(Qt::Key_A) << "a"
                                << "a";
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

QTEST_APPLESS_MAIN(TestPure)
#include "tst_pure.moc"
