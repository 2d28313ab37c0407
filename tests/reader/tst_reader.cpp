// A screen reader's run through the whole test. The program runs on an X
// server of its own with a session bus and an accessibility bus of its own;
// this test sees it only through AT-SPI, as Orca does: it finds controls by
// role and name, presses them through their actions, reads the outcome and
// the score from names, and listens for the events a screen reader speaks.
// (atspi.h comes first: GLib's headers use the word Qt reserves for signals.)
#include "flowfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atspi/atspi.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kPatience = 30000; // ms; the machine may be busy

// One process of the private desktop, stopped by its own pid at the end.
struct Child {
    QProcess p;
    ~Child() {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

// Reads the first line a child prints (a display number, a bus address).
QString firstLine(QProcess& p) {
    QDeadlineTimer deadline(kPatience);
    while (!p.canReadLine() && !deadline.hasExpired() && p.state() != QProcess::NotRunning)
        p.waitForReadyRead(200);
    return QString::fromLocal8Bit(p.readLine()).trimmed();
}

template <class T> struct GFree {
    void operator()(T* p) const { g_object_unref(p); }
};
using Node = std::unique_ptr<AtspiAccessible, GFree<AtspiAccessible>>;

QString take(gchar* s) {
    const QString r = QString::fromUtf8(s ? s : "");
    g_free(s);
    return r;
}

QString nameOf(AtspiAccessible* a) {
    return take(atspi_accessible_get_name(a, nullptr));
}

AtspiRole roleOf(AtspiAccessible* a) {
    return atspi_accessible_get_role(a, nullptr);
}

bool hasState(AtspiAccessible* a, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(a);
    const bool on = states && atspi_state_set_contains(states, state);
    if (states)
        g_object_unref(states);
    return on;
}

bool showing(AtspiAccessible* a) {
    return hasState(a, ATSPI_STATE_SHOWING);
}

// Every node under root, depth first, root included.
void walk(AtspiAccessible* root, const std::function<void(AtspiAccessible*)>& visit) {
    visit(root);
    const int n = atspi_accessible_get_child_count(root, nullptr);
    for (int i = 0; i < n; ++i) {
        Node child(atspi_accessible_get_child_at_index(root, i, nullptr));
        if (child)
            walk(child.get(), visit);
    }
}

QStringList actionsOf(AtspiAccessible* a) {
    QStringList names;
    AtspiAction* action = atspi_accessible_get_action_iface(a);
    if (!action)
        return names;
    const int n = atspi_action_get_n_actions(action, nullptr);
    for (int i = 0; i < n; ++i)
        names << take(atspi_action_get_action_name(action, i, nullptr));
    g_object_unref(action);
    return names;
}

bool doAction(AtspiAccessible* a, const QString& name) {
    const int i = actionsOf(a).indexOf(name);
    AtspiAction* action = atspi_accessible_get_action_iface(a);
    if (!action)
        return false;
    const bool done = i >= 0 && atspi_action_do_action(action, i, nullptr);
    g_object_unref(action);
    return done;
}

struct Heard {
    QString type;
    AtspiRole role;
    QString name;
    int detail1;
};

} // namespace

class TstReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    Child xvfb_, bus_, launcher_, app_;
    Node app_node_;
    std::vector<Heard> heard_;
    AtspiEventListener* listener_ = nullptr;

    static void onEvent(AtspiEvent* e, void* self) {
        auto* t = static_cast<TstReader*>(self);
        t->heard_.push_back({QString::fromUtf8(e->type), e->source ? roleOf(e->source) : ATSPI_ROLE_INVALID,
                             e->source ? nameOf(e->source) : QString(), e->detail1});
        g_boxed_free(ATSPI_TYPE_EVENT, e);
    }

    // The node on view with this role and name; null when there is none.
    Node find(AtspiRole role, const QString& name) {
        Node found;
        walk(app_node_.get(), [&](AtspiAccessible* a) {
            if (!found && roleOf(a) == role && nameOf(a) == name && showing(a))
                found.reset(static_cast<AtspiAccessible*>(g_object_ref(a)));
        });
        return found;
    }

    // The name of the one node on view with this role whose name starts so;
    // empty when there is none.
    QString named(AtspiRole role, const QString& start) {
        QString found;
        walk(app_node_.get(), [&](AtspiAccessible* a) {
            if (found.isEmpty() && roleOf(a) == role && showing(a)) {
                const QString n = nameOf(a);
                if (n.startsWith(start))
                    found = n;
            }
        });
        return found;
    }

    // Presses a button by its action, as a screen reader user would.
    bool press(const QString& button) {
        Node node = find(ATSPI_ROLE_PUSH_BUTTON, button);
        return node && doAction(node.get(), QStringLiteral("Press"));
    }

    // What a screen reader was told by a notification coming into view.
    QStringList spoken() const {
        QStringList said;
        for (const Heard& h : heard_)
            if (h.type == QLatin1String("object:state-changed:showing") && h.detail1 == 1 &&
                h.role == ATSPI_ROLE_NOTIFICATION)
                said << h.name;
        return said;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Names with a direction override and a newline, which must reach the
        // reader as visible signs, not act on what it reads.
        const QString a = dir_.filePath(QString::fromUtf8("a\u202ex.wav"));
        const QString b = dir_.filePath(QStringLiteral("b\nline.wav"));
        QVERIFY(flow::makeTone(a, 440, 3) && flow::makeTone(b, 660, 3));

        xvfb_.p.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten",
                                               "tcp", "-nolisten", "unix"});
        const QString display = firstLine(xvfb_.p);
        QVERIFY2(!display.isEmpty(), "Xvfb did not start");

        bus_.p.start(QStringLiteral("dbus-daemon"),
                     {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        const QString address = firstLine(bus_.p);
        QVERIFY2(!address.isEmpty(), "the session bus did not start");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        launcher_.p.setProcessEnvironment(env);
        launcher_.p.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {"--launch-immediately"});
        QDBusConnection session = QDBusConnection::connectToBus(address, QStringLiteral("reader"));
        QVERIFY(session.isConnected());
        QTRY_VERIFY_WITH_TIMEOUT(session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")),
                                 kPatience);

        qputenv("DISPLAY", env.value(QStringLiteral("DISPLAY")).toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
        QCOMPARE(atspi_init(), 0);
        listener_ = atspi_event_listener_new(&TstReader::onEvent, this, nullptr);
        for (const char* type : {"object:state-changed:showing", "object:property-change:accessible-name",
                                 "object:text-changed", "object:state-changed:focused"})
            QVERIFY(atspi_event_listener_register(listener_, type, nullptr));

        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        app_.p.setProcessEnvironment(env);
        app_.p.setProcessChannelMode(QProcess::ForwardedChannels);
        app_.p.start(QStringLiteral(READER_HOST), {a, b});
        QVERIFY(app_.p.waitForStarted(kPatience));
        const auto pid = guint(app_.p.processId());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                Node desktop(atspi_get_desktop(0));
                const int n = atspi_accessible_get_child_count(desktop.get(), nullptr);
                for (int i = 0; i < n; ++i) {
                    Node app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
                    if (app && atspi_accessible_get_process_id(app.get(), nullptr) == pid) {
                        atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
                        app_node_ = std::move(app);
                        return true;
                    }
                }
                return false;
            }(),
            kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(find(ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("Play X")) != nullptr,
                                 kPatience);
    }

    void cleanupTestCase() {
        app_node_.reset();
        if (listener_)
            g_object_unref(listener_);
        atspi_exit();
    }

    // The file lines as the screen reader gets them: each name on its own
    // line, its override and newline shown as a sign, not acted on.
    void namesAsShown() {
        QTRY_COMPARE_WITH_TIMEOUT(named(ATSPI_ROLE_LABEL, QStringLiteral("A = ")),
                                  QString::fromUtf8("A = a\ufffdx.wav\nB = b\ufffdline.wav\n"), kPatience);
    }

    // A vote before X was heard: the smiley, the counter and the message say
    // so, and the screen reader is told without looking.
    void guessIsToldAndCounted() {
        heard_.clear();
        QVERIFY(press(QStringLiteral("vote for A")));
        QTRY_COMPARE_WITH_TIMEOUT(named(ATSPI_ROLE_IMAGE, QString()), QStringLiteral("don't guess"),
                                  kPatience);
        QCOMPARE(named(ATSPI_ROLE_LABEL, QStringLiteral("false answers:")),
                 QStringLiteral("false answers: 1"));
        QCOMPARE(named(ATSPI_ROLE_LABEL, QStringLiteral("correct answers:")),
                 QStringLiteral("correct answers: 0"));
        QVERIFY(named(ATSPI_ROLE_LABEL, QStringLiteral("A = ")).endsWith(QStringLiteral("\nDon't guess!")));
        QTRY_COMPARE_WITH_TIMEOUT(
            spoken(), QStringList{QStringLiteral("Don't guess! correct answers: 0, false answers: 1")},
            kPatience);
        // Both vote buttons are out of play until the next trial.
        QVERIFY(!press(QStringLiteral("vote for A")));
        QVERIFY(!press(QStringLiteral("vote for B")));
    }

    // A, B and X are played, a vote is cast, and the outcome and the score
    // are read from names alone.
    void playVoteAndReadTheScore() {
        for (const char* play : {"Play A", "Play B", "Play X"}) {
            QVERIFY2(press(QString::fromLatin1(play)), play);
            // A pressed button clicks a moment later; the play marks it as the default.
            QTRY_VERIFY2_WITH_TIMEOUT(hasState(find(ATSPI_ROLE_PUSH_BUTTON, QString::fromLatin1(play)).get(),
                                               ATSPI_STATE_IS_DEFAULT),
                                      play, kPatience);
            // The player's own button turns to Stop while a sound plays.
            QTRY_VERIFY2_WITH_TIMEOUT(find(ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("Stop")) != nullptr, play,
                                      kPatience);
        }
        QCOMPARE(named(ATSPI_ROLE_IMAGE, QString()), QStringLiteral("no answer yet"));
        heard_.clear();
        QVERIFY(press(QStringLiteral("vote for B")));
        QTRY_VERIFY_WITH_TIMEOUT(named(ATSPI_ROLE_IMAGE, QString()) != QLatin1String("no answer yet"),
                                 kPatience);
        const QString outcome = named(ATSPI_ROLE_IMAGE, QString());
        QVERIFY2(outcome == QLatin1String("correct") || outcome == QLatin1String("false"),
                 qPrintable(outcome));
        const bool right = outcome == QLatin1String("correct");
        const QString correct = QStringLiteral("correct answers: %1").arg(right ? 1 : 0);
        const QString wrong = QStringLiteral("false answers: %1").arg(right ? 1 : 2);
        QCOMPARE(named(ATSPI_ROLE_LABEL, QStringLiteral("correct answers:")), correct);
        QCOMPARE(named(ATSPI_ROLE_LABEL, QStringLiteral("false answers:")), wrong);
        QTRY_COMPARE_WITH_TIMEOUT(
            spoken(), QStringList{QStringLiteral("%1. %2, %3").arg(outcome, correct, wrong)}, kPatience);
        // The bars carry the same counts, and offer nothing to do.
        QCOMPARE(named(ATSPI_ROLE_PROGRESS_BAR, QStringLiteral("number of correct")),
                 QStringLiteral("number of %1 of 20").arg(correct));
        QCOMPARE(named(ATSPI_ROLE_PROGRESS_BAR, QStringLiteral("number of false")),
                 QStringLiteral("number of %1 of 20").arg(wrong));
        walk(app_node_.get(), [](AtspiAccessible* a) {
            if (roleOf(a) == ATSPI_ROLE_PROGRESS_BAR)
                QCOMPARE(actionsOf(a), QStringList());
        });
    }
};

QTEST_GUILESS_MAIN(TstReader)
#include "tst_reader.moc"
