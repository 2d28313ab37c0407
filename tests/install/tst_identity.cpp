#include "app/identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTest>

namespace {

QImage renderedIcon(int side) {
    return QImage(QDir(QCoreApplication::applicationDirPath())
                      .filePath(QStringLiteral("icons/hicolor/%1x%1/apps/%2.png")
                                    .arg(side)
                                    .arg(QString::fromLatin1(identity::kDesktopId))))
        .convertToFormat(QImage::Format_ARGB32);
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SONIVARA_PROGRAM), args);
    Run r;
    // A guard against a hang, not a measure of speed.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not end");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TstIdentity : public QObject {
    Q_OBJECT

private slots:
    // An answer must come without a display: with X11 asked for and none
    // there, a program that started Qt would abort instead.
    void answers_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: sonivara [--help | --version]";
        QTest::newRow("-h") << QStringList{"-h"} << "Usage: sonivara [--help | --version]";
        QTest::newRow("--version") << QStringList{"--version"} << "sonivara " SONIVARA_VERSION;
        QTest::newRow("first one counts")
            << QStringList{"--version", "--help"} << "sonivara " SONIVARA_VERSION;
        QTest::newRow("after another argument")
            << QStringList{"song.wav", "--help"} << "Usage: sonivara [--help | --version]";
    }
    void answers() {
        QFETCH(QStringList, args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const Run r = run(args, env);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QTEST(r.out.section(u'\n', 0, 0), "firstLine");
        QVERIFY(r.out.endsWith(u'\n'));
    }

    // Every other command line opens the window as if there were none; the
    // self-check quits with 0 only once the window has been shown.
    void window_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("a file") << QStringList{"song.wav"};
        QTest::newRow("unknown option") << QStringList{"--helpful"};
        QTest::newRow("after --") << QStringList{"--", "--version"};
    }
    void window() {
        QFETCH(QStringList, args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SONIVARA_SELFCHECK"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Run r = run(args, env);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("7 of 7 pictures loaded")), qPrintable(r.out + r.err));
    }

    // The window system gets every rendered size, each as drawn, so a frame
    // asking for 16 pixels gets the sharp small drawing, not the large icon
    // scaled down.
    void icon() {
        const QIcon icon = identity::ProgramIcon();
        QList<int> sides;
        for (const QSize& s : icon.availableSizes())
            sides << s.width();
        std::sort(sides.begin(), sides.end());
        QCOMPARE(sides, (QList<int>{16, 22, 24, 32, 48, 64, 128}));
        for (int side : {16, 24}) {
            const QImage drawn = renderedIcon(side);
            QVERIFY(!drawn.isNull());
            QCOMPARE(icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32), drawn);
        }
    }

    // A small icon scaled down from the large one is mostly blends of its
    // colours. Drawn for its size, it has the design's five colours
    // (transparent around the square) and blends only at the rounded corners.
    void small_icons_sharp_data() {
        QTest::addColumn<int>("side");
        for (int side : {16, 22, 24, 32})
            QTest::addRow("%d", side) << side;
    }
    void small_icons_sharp() {
        QFETCH(int, side);
        const QImage img = renderedIcon(side);
        QCOMPARE(img.size(), QSize(side, side));
        const QList<QRgb> design = {0x00000000, 0xff204070, 0xffffd84d, 0xff7ed957, 0xffffffff};
        QSet<QRgb> seen;
        const int corner = side / 4;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QRgb c = img.pixel(x, y);
                const bool inCorner =
                    std::min(x, side - 1 - x) < corner && std::min(y, side - 1 - y) < corner;
                if (design.contains(c))
                    seen.insert(c);
                else
                    QVERIFY2(inCorner, qPrintable(QStringLiteral("blended pixel at %1,%2").arg(x).arg(y)));
            }
        }
        for (QRgb c : design.mid(1))
            QVERIFY2(seen.contains(c), qPrintable(QString::number(c, 16)));
    }
};

QTEST_MAIN(TstIdentity)
#include "tst_identity.moc"
