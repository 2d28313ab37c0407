// The program on a Wayland desktop, as the compositor sees it: the app id and
// titles its windows carry, the real program's start and self-check, a key
// typed through the compositor's virtual keyboard, and files dragged from
// another client through the data device. Runs as a client of a private
// headless sway (tests/wayland/with-sway.sh).
#include "app/aboutfenster.h"
#include "app/identity.h"
#include "app/windows.h"
#include "flowfixture.h"
#include "monitorrecorder.h"
#include "virtualpointer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <vector>

namespace {

// A window as the compositor holds it.
struct View {
    qint64 pid = 0;
    QString appId;
    QString title; // empty when the window has none
    QRect rect;    // in the output's pixels
    bool focused = false;
};

QByteArray swaymsg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("swaymsg"), args);
    // A guard against a hang, not a measure of speed.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

void collect(const QJsonObject& node, QList<View>& views) {
    if (node.contains(QStringLiteral("pid")) && node.value(QStringLiteral("visible")).toBool()) {
        const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
        views << View{
            node.value(QStringLiteral("pid")).toInteger(), node.value(QStringLiteral("app_id")).toString(),
            node.value(QStringLiteral("name")).toString(),
            QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                  r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt()),
            node.value(QStringLiteral("focused")).toBool()};
    }
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            collect(child.toObject(), views);
}

// The shown windows of one process.
QList<View> viewsOf(qint64 pid) {
    QList<View> views;
    collect(QJsonDocument::fromJson(swaymsg({"-t", "get_tree", "-r"})).object(), views);
    QList<View> own;
    for (const View& v : views)
        if (v.pid == pid)
            own << v;
    return own;
}

QStringList titlesOf(qint64 pid) {
    QStringList titles;
    for (const View& v : viewsOf(pid))
        titles << v.title;
    titles.sort();
    return titles;
}

QSize outputSize() {
    const QJsonArray outputs = QJsonDocument::fromJson(swaymsg({"-t", "get_outputs", "-r"})).array();
    const QJsonObject r = outputs.first().toObject().value(QStringLiteral("rect")).toObject();
    return {r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt()};
}

QProcessEnvironment programEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return env;
}

// The tones heard one after another, each for at least 100 ms, told apart
// by their zero crossings in every 20 ms (the files hold pure tones far
// apart): 440 or 990, silence left out.
QList<int> tonesIn(const std::vector<int16_t>& pcm) {
    constexpr size_t kWindow = soundtest::MonitorRecorder::kRate / 50;
    QList<int> windows;
    for (size_t at = 0; at + kWindow <= pcm.size(); at += kWindow) {
        int crossings = 0;
        double energy = 0;
        for (size_t i = at + 1; i < at + kWindow; ++i) {
            crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
            energy += double(pcm[i]) * pcm[i];
        }
        const double hz = crossings * 50 / 2.0;
        windows << (energy / kWindow < 200.0 * 200.0          ? 0
                    : std::abs(hz - 440) < std::abs(hz - 990) ? 440
                                                              : 990);
    }
    QList<int> tones;
    for (qsizetype i = 0; i < windows.size();) {
        qsizetype j = i;
        while (j < windows.size() && windows[j] == windows[i])
            ++j;
        if (windows[i] != 0 && j - i >= 5 && (tones.isEmpty() || tones.last() != windows[i]))
            tones << windows[i];
        i = j;
    }
    return tones;
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString a_, b_;

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            QSKIP("needs a Wayland compositor: tests/wayland/with-sway.sh found no sway on this machine");
        QVERIFY(!swaymsg({"-t", "get_version"}).isEmpty());
        identity::Apply();
        QVERIFY(dir_.isValid());
        a_ = dir_.filePath(QStringLiteral("a.wav"));
        b_ = dir_.filePath(QStringLiteral("b.wav"));
        QVERIFY(flow::makeTone(a_, 440, 3));
        QVERIFY(flow::makeTone(b_, 990, 3));
    }

    // A window left open by a failed check must not stand in the next one's way.
    void cleanup() { Windows::Release(); }

    // The compositor shows the desktop entry's icon and name for the app id;
    // the main window is titled with the program's name, the about window has
    // no title, also when shown again (Qt makes its toplevel anew each time).
    void windowsCarryTheAppIdAndTheirTitles() {
        flow::Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
        const qint64 self = QCoreApplication::applicationPid();
        QTRY_COMPARE(titlesOf(self), QStringList{"Sonivara"});
        auto* about = Windows::Lookup<AboutFenster>(Windows::kAboutFenster);
        QVERIFY(about);
        for (int shown = 0; shown < 2; ++shown) {
            about->show();
            QVERIFY(QTest::qWaitForWindowExposed(about));
            QTRY_COMPARE(titlesOf(self), (QStringList{"", "Sonivara"}));
            for (const View& v : viewsOf(self))
                QCOMPARE(v.appId, QString::fromLatin1(identity::kDesktopId));
            about->hide();
            QTRY_COMPARE(titlesOf(self), QStringList{"Sonivara"});
        }
    }

    // The restart question has no title either.
    void restartQuestionHasNoTitle() {
        flow::Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
        const qint64 self = QCoreApplication::applicationPid();
        QTRY_COMPARE(titlesOf(self), QStringList{"Sonivara"});
        QStringList seen{"never shown"};
        QTimer::singleShot(0, this, [&seen, self] {
            QMessageBox* box = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible())
                    box = b;
            if (!box)
                return;
            // The compositor may learn the title a moment after it shows
            // the question.
            const QStringList untitled{"", "Sonivara"};
            if (!QTest::qWaitFor([self, &untitled] { return titlesOf(self) == untitled; }, 10000))
                qInfo("the question stays titled");
            seen = titlesOf(self);
            box->reject();
        });
        WithRealServices({}, w.w.get()).restartQuestion();
        QCOMPARE(seen, (QStringList{"", "Sonivara"}));
    }

    // The program itself: its window comes up natively on Wayland, tied to
    // its desktop entry, and its self-check passes there.
    void programRunsNatively() {
        QProcess program;
        program.setProcessEnvironment(programEnvironment());
        program.start(QStringLiteral(SONIVARA_PROGRAM));
        QVERIFY(program.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(titlesOf(program.processId()), QStringList{"Sonivara"}, 20000);
        QCOMPARE(viewsOf(program.processId()).first().appId, QString::fromLatin1(identity::kDesktopId));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));

        QProcess check;
        QProcessEnvironment env = programEnvironment();
        env.insert(QStringLiteral("SONIVARA_SELFCHECK"), QStringLiteral("1"));
        check.setProcessEnvironment(env);
        check.start(QStringLiteral(SONIVARA_PROGRAM));
        QVERIFY(check.waitForFinished(60000));
        const QString out = QString::fromUtf8(check.readAllStandardOutput());
        const QString err = QString::fromUtf8(check.readAllStandardError());
        QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0, qPrintable(out + err));
        QVERIFY2(out.contains(QStringLiteral("7 of 7 pictures loaded")), qPrintable(out));
        QVERIFY2(!err.contains(QStringLiteral("sonivara: ")), qPrintable(err));
    }

    // Keys typed on the compositor's virtual keyboard (wtype) reach the
    // focused window and play the sound they name: "a" A's tone, then "b" B's.
    void typedKeysPlay() {
        if (qgetenv("SONIVARA_TEST_PULSE") != "1")
            QSKIP("needs the private sound server (tests/with-pulse.sh)");
        flow::Window w(flow::Window::Sound::Device);
        QVERIFY(w.dropFiles({a_, b_}));
        QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
        const qint64 self = QCoreApplication::applicationPid();
        QTRY_VERIFY(!viewsOf(self).isEmpty() && viewsOf(self).first().focused);

        soundtest::MonitorRecorder rec;
        QString err;
        QVERIFY2(rec.start(&err), qPrintable(err));
        rec.take();
        // The seat has a keyboard only while wtype runs: the pause before the
        // first key lets the window take the keyboard's focus.
        QProcess typing;
        typing.start(QStringLiteral("wtype"), {"-s", "1000", "a", "-s", "1000", "b", "-s", "600"});
        QVERIFY(typing.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(typing.state() == QProcess::NotRunning, 20000);
        QCOMPARE(typing.exitCode(), 0);
        QVERIFY2(rec.failure().isEmpty(), qPrintable(rec.failure()));
        QCOMPARE(tonesIn(rec.take()), (QList<int>{440, 990}));
    }

    // Two files dragged from another client onto the window, through the
    // compositor's data device, become A and B.
    void filesDroppedFromAnotherClient() {
        wayland::VirtualPointer pointer;
        QVERIFY2(pointer.isValid(), "the compositor offers no virtual pointer");
        flow::Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
        QProcess source;
        source.setProcessEnvironment(programEnvironment());
        source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        source.start(QStringLiteral(SONIVARA_DRAG_SOURCE), {a_, b_});
        QVERIFY(source.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += source.readAllStandardOutput()).contains("shown"), 20000);
        QTRY_COMPARE(viewsOf(source.processId()).size(), 1);
        const qint64 self = QCoreApplication::applicationPid();
        QTRY_COMPARE(viewsOf(self).size(), 1);
        const QRect from = viewsOf(source.processId()).first().rect;
        const QRect to = viewsOf(self).first().rect;
        const QSize extent = outputSize();
        // The window floats over the tiled source: the press goes beside it.
        const QPoint start = from.topLeft() + QPoint(from.width() / 8, from.height() / 8);
        QVERIFY2(!to.contains(start), "the drag source lies under the window");

        QVERIFY(pointer.moveTo(start, extent));
        QVERIFY(pointer.press());
        QTRY_VERIFY_WITH_TIMEOUT((said += source.readAllStandardOutput()).contains("dragging"), 20000);
        // A drag moves in steps; the target sees it enter, then move.
        for (int step = 1; step <= 10; ++step) {
            QVERIFY(pointer.moveTo(start + (to.center() - start) * step / 10, extent));
            QTest::qWait(20);
        }
        QVERIFY(pointer.release());
        QTRY_VERIFY_WITH_TIMEOUT((said += source.readAllStandardOutput()).contains("dragged"), 20000);
        QVERIFY2(said.contains("dragged 1\n"), said.constData()); // taken as a copy
        QTRY_VERIFY_WITH_TIMEOUT(w->files, 10000);
        QCOMPARE(w->NameA, QStringLiteral("a.wav"));
        QCOMPARE(w->NameB, QStringLiteral("b.wav"));
        source.kill();
        source.waitForFinished();
    }
};

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
