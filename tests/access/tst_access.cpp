// What a screen reader sees: the accessibility trees of the main window and
// of the about window, every control named, and the buttons pressed through
// the tree rather than with the mouse.
#include "app/aboutfenster.h"
#include "flowfixture.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

using Tree = QList<QAccessibleInterface*>;

// Depth first, with the root itself as the first node and parents before their children. The root
// must not be null; null children are skipped.
Tree walk(QAccessibleInterface* root) {
    Tree nodes{root};
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i))
            nodes += walk(child);
    return nodes;
}

// The interface belongs to Qt's accessibility cache and must not be deleted here.
QAccessibleInterface* tree(QObject* window) {
    return QAccessible::queryAccessibleInterface(window);
}

// A missing node gives a text no control has, so a comparison fails with a readable message
// instead of following a null pointer.
QString name(QAccessibleInterface* node) {
    return node ? node->text(QAccessible::Name) : QStringLiteral("<no node>");
}

// The one node on view with this role and this name (or description), as a
// screen reader user would find it; null when there is none or several.
QAccessibleInterface* find(QObject* window, QAccessible::Role role, const QString& text,
                           QAccessible::Text by = QAccessible::Name) {
    QAccessibleInterface* found = nullptr;
    for (QAccessibleInterface* node : walk(tree(window))) {
        // Hidden controls are passed over before counting, so they neither match nor make a
        // visible one ambiguous.
        if (node->role() != role || node->state().invisible || node->text(by) != text)
            continue;
        // A second match gives null rather than the first one found: two controls a listener could
        // not tell apart make the test fail.
        if (found)
            return nullptr;
        found = node;
    }
    return found;
}

// Does the action and waits for its effect: Qt presses a push button with a
// short animation, and the click lands when the button comes up again.
bool press(QAccessibleInterface* node, const QString& action = QAccessibleActionInterface::pressAction()) {
    // A null node gives false, so the result of find can be passed straight in and the caller's
    // QVERIFY reports it.
    QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    auto* button = qobject_cast<QAbstractButton*>(node->object());
    // Nodes that are no buttons count as done at once. For a button the event loop runs until it
    // is up again, or false is returned when the wait times out. The lambda holds a plain pointer,
    // so the button must outlive its own click.
    return !button || QTest::qWaitFor([button] { return !button->isDown(); });
}

QAccessible::State state(QAccessibleInterface* node) {
    QAccessible::State s;
    // For a missing node the other bits stay false, so a test that expects a bit to be off must
    // also check invalid, or it would pass without the control.
    s.invalid = true;
    return node ? node->state() : s;
}

// Nodes on view that a screen reader could not name: a window without a
// name, a control one can act on or read a value from without a name, or a
// label that shows a text and has no name.
QStringList unnamed(QObject* window) {
    QStringList problems;
    for (QAccessibleInterface* node : walk(tree(window))) {
        if (node->state().invisible)
            continue;
        // Class and object name identify the node in the message, as the name a listener would
        // hear is just what may be missing.
        const QString what = QStringLiteral("%1 %2").arg(
            QString::fromLatin1(node->object()->metaObject()->className()), node->object()->objectName());
        const QString n = name(node);
        // Text labels are judged by their own rule: an empty one needs no name. A label with
        // another role, such as one showing a picture, goes on to the general rule below.
        if (auto* label = qobject_cast<QLabel*>(node->object());
            label && node->role() == QAccessible::StaticText) {
            if (n.isEmpty() && !label->text().isEmpty())
                problems << QStringLiteral("%1 shows '%2' but has no name").arg(what, label->text());
            continue;
        }
        QStringList actions =
            node->actionInterface() ? node->actionInterface()->actionNames() : QStringList();
        // Being able to take the focus does not make a node something to act on, so that action
        // alone asks for no name.
        actions.removeAll(QAccessibleActionInterface::setFocusAction());
        // isWidgetType comes first because the cast is unchecked and a node's object need not be a
        // widget.
        const bool isWindow =
            node->object()->isWidgetType() && static_cast<QWidget*>(node->object())->isWindow();
        if (n.isEmpty() && (isWindow || !actions.isEmpty() || node->valueInterface()))
            problems << QStringLiteral("%1 (role %2) has no name").arg(what).arg(int(node->role()));
    }
    return problems;
}

// The order of the members matters, as their initialisers run from top to bottom: the folder must
// exist before the paths are formed, and both paths before the tones are written. The folder and
// its files go when the object does.
struct Files {
    QTemporaryDir dir;
    QString a = dir.filePath(QStringLiteral("a.wav"));
    QString b = dir.filePath(QStringLiteral("b.wav"));
    bool made = flow::makeTone(a, 440, 2) && flow::makeTone(b, 660, 2);
};

// Looked up by description because the name holds the count and changes with each score. A score
// bar carries the same help tag; the role keeps the two apart, so find is not left with two
// matches.
QAccessibleInterface* counter(QObject* w, const char* helpTag) {
    return find(w, QAccessible::StaticText, QString::fromLatin1(helpTag), QAccessible::Description);
}

// A score bar, found by its help tag: its name carries the count.
QString barName(QObject* w, const char* helpTag) {
    return name(find(w, QAccessible::ProgressBar, QString::fromLatin1(helpTag), QAccessible::Description));
}

// The smiley answers each vote; it is named after the face it shows, which
// is painted when the window next draws.
QString smiley(QObject* w) {
    // Takes the first picture in the tree that has a name; unnamed ones are skipped, and an empty
    // string means there is none yet.
    for (QAccessibleInterface* node : walk(tree(w)))
        if (node->role() == QAccessible::Graphic && !name(node).isEmpty())
            return name(node);
    return QString();
}

// The states the main window is walked in and pressed from.
enum class Stage { Start, Loaded, XPlayed, Voted };

// The stages build on each other: Voted passes through Loaded and XPlayed on its way. A failing
// check in here leaves only this function, so callers must ask currentTestFailed before they go
// on.
void reach(flow::Window& w, Stage stage) {
    if (stage == Stage::Start)
        return;
    // Made once, at the first stage that needs files, and shared by the later rows; each row still
    // drops them on a window of its own.
    static Files files;
    QVERIFY(files.made);
    QVERIFY(w.dropFiles({files.a, files.b}));
    QCOMPARE(w->xvalue, 1); // the fixture's chance makes the first X an A
    if (stage == Stage::Loaded)
        return;
    QVERIFY(press(find(w.w.get(), QAccessible::Button, QStringLiteral("Play X"))));
    if (stage == Stage::XPlayed)
        return;
    // X is an A here, so this vote is the right one and the score becomes 1 to 0.
    QVERIFY(press(find(w.w.get(), QAccessible::Button, QStringLiteral("vote for A"))));
    QCOMPARE(name(counter(w.w.get(), "number of correct answers")), QStringLiteral("correct answers: 1"));
}

using Effect = std::function<void(flow::Window&)>;

} // namespace

// Test columns hold their values in a QVariant, which needs both types declared. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace and before the first
// addColumn.
Q_DECLARE_METATYPE(Stage)
Q_DECLARE_METATYPE(Effect)

class TstAccess : public QObject {
    Q_OBJECT

private slots:
    void mainWindowNamed_data() {
        QTest::addColumn<Stage>("stage");
        QTest::newRow("at start") << Stage::Start;
        QTest::newRow("files loaded, player on view") << Stage::Loaded;
        QTest::newRow("after a vote") << Stage::Voted;
    }
    void mainWindowNamed() {
        QFETCH(Stage, stage);
        flow::Window w(flow::Window::Sound::Device);
        reach(w, stage);
        // Without this the test would go on with a window that never reached its stage, and report
        // failures that only follow from the first.
        if (QTest::currentTestFailed())
            return;
        // Compared with an empty list rather than checked for emptiness, so that a failure prints
        // the first problem.
        QCOMPARE(unnamed(w.w.get()), QStringList());
        QCOMPARE(name(tree(w.w.get())), QStringLiteral("Sonivara"));
        // Controls without text are called by their help tags; the score
        // bars add their counts, and offer nothing to do (a value would give
        // them "increase" and "decrease" on AT-SPI).
        for (const char* tag : {"vote for A", "vote for B"})
            QVERIFY2(find(w.w.get(), QAccessible::Button, QString::fromLatin1(tag)), tag);
        // Of the stages listed above only Voted has a score, and its one vote was right, so the
        // false answers stay at 0 in each row.
        const int correct = stage == Stage::Voted ? 1 : 0;
        QCOMPARE(barName(w.w.get(), "number of correct answers"),
                 QStringLiteral("number of correct answers: %1 of 20").arg(correct));
        QCOMPARE(barName(w.w.get(), "number of false answers"),
                 QStringLiteral("number of false answers: 0 of 20"));
        for (QAccessibleInterface* node : walk(tree(w.w.get())))
            if (node->role() == QAccessible::ProgressBar) {
                // The tag lookups above show that the bars exist; this loop alone would pass on a
                // tree without any.
                QVERIFY(!node->valueInterface());
                QVERIFY(!node->actionInterface() || node->actionInterface()->actionNames().isEmpty());
            }
        // Tried repeatedly because the name follows the painted face, which may come only after
        // the event loop has run.
        QTRY_COMPARE(smiley(w.w.get()),
                     stage == Stage::Voted ? QStringLiteral("correct") : QStringLiteral("no answer yet"));
    }

    // Each row presses one control through the tree and looks, through the
    // tree too where it can, at what changed.
    void pressMainWindow_data() {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");
        QTest::addColumn<Effect>("effect");
        // Hides the function press within this method: the effects below look at the outcome and
        // cannot press anything further.
        const QString press = QAccessibleActionInterface::pressAction();
        const int button = QAccessible::Button;

        QTest::newRow("Play A marks Play A")
            << Stage::Start << button << "Play A" << press << Effect([](flow::Window& w) {
                   QCOMPARE(w.mark(), 'A');
                   QVERIFY(state(find(w.w.get(), QAccessible::Button, "Play A")).defaultButton);
               });
        // Needs the Loaded stage, so that there is an X to play; the cleared guess is what lets a
        // following vote be judged on its merits.
        QTest::newRow("Play X clears the guess")
            << Stage::Loaded << button << "Play X" << press << Effect([](flow::Window& w) {
                   QCOMPARE(w.mark(), 'X');
                   QVERIFY(!w->guess);
               });
        QTest::newRow("vote for A, right")
            << Stage::XPlayed << button << "vote for A" << press << Effect([](flow::Window& w) {
                   QCOMPARE(name(counter(w.w.get(), "number of correct answers")),
                            QStringLiteral("correct answers: 1"));
                   QTRY_COMPARE(smiley(w.w.get()), QStringLiteral("correct"));
                   const QAccessible::State vote = state(find(w.w.get(), QAccessible::Button, "vote for A"));
                   // The chosen button stays enabled and checked while the other is disabled, so
                   // the tree tells which way the vote went.
                   QVERIFY(vote.checked && !vote.disabled && !vote.invalid);
                   QVERIFY(state(find(w.w.get(), QAccessible::Button, "vote for B")).disabled);
               });
        // The first X is an A, so B is wrong. The other counter is read too, to show that just one
        // of them moved.
        QTest::newRow("vote for B, wrong")
            << Stage::XPlayed << button << "vote for B" << press << Effect([](flow::Window& w) {
                   QCOMPARE(name(counter(w.w.get(), "number of false answers")),
                            QStringLiteral("false answers: 1"));
                   QCOMPARE(barName(w.w.get(), "number of false answers"),
                            QStringLiteral("number of false answers: 1 of 20"));
                   QCOMPARE(name(counter(w.w.get(), "number of correct answers")),
                            QStringLiteral("correct answers: 0"));
                   QTRY_COMPARE(smiley(w.w.get()), QStringLiteral("false"));
               });
        // A would be the right answer here, as the first X is an A. The vote counts as false only
        // because X has not been played, and the smiley says "don't guess" instead of "false".
        QTest::newRow("vote before X is heard")
            << Stage::Loaded << button << "vote for A" << press << Effect([](flow::Window& w) {
                   const QString message =
                       name(find(w.w.get(), QAccessible::StaticText, "Drag area:\ndrag files to compare here",
                                 QAccessible::Description));
                   QVERIFY2(message.endsWith(QStringLiteral("Don't guess!")), qPrintable(message));
                   QCOMPARE(name(counter(w.w.get(), "number of false answers")),
                            QStringLiteral("false answers: 1"));
                   QTRY_COMPARE(smiley(w.w.get()), QStringLiteral("don't guess"));
               });
        // Starts from one correct answer, so the zeros below show a change and not just the state
        // of a new window.
        QTest::newRow("Reset clears the score")
            << Stage::Voted << button << "Reset" << press << Effect([](flow::Window& w) {
                   QCOMPARE(name(counter(w.w.get(), "number of correct answers")),
                            QStringLiteral("correct answers: 0"));
                   QCOMPARE(barName(w.w.get(), "number of correct answers"),
                            QStringLiteral("number of correct answers: 0 of 20"));
                   QTRY_COMPARE(smiley(w.w.get()), QStringLiteral("no answer yet"));
               });
        QTest::newRow("Clear forgets the files")
            << Stage::Loaded << button << "Clear" << press << Effect([](flow::Window& w) {
                   QVERIFY(!w->files);
                   // Names are compared whole, so "Play A" and "Play X" do not match "Play".
                   QVERIFY(!find(w.w.get(), QAccessible::Button, "Play")); // the player is gone
                   QVERIFY(find(w.w.get(), QAccessible::StaticText, "Drag two audiofiles here:\n"));
               });
        // The box is ticked in a new window, so one toggle must leave it off. It is read through
        // the tree and from the widget, and the check of invalid keeps a missing box from counting
        // as unticked.
        QTest::newRow("auto Reset unticks")
            << Stage::Start << int(QAccessible::CheckBox) << "auto Reset"
            << QAccessibleActionInterface::toggleAction() << Effect([](flow::Window& w) {
                   const QAccessible::State box = state(find(w.w.get(), QAccessible::CheckBox, "auto Reset"));
                   QVERIFY(!box.checked && !box.invalid);
                   QVERIFY(!w->CheckBox1->isChecked());
               });
        // One button has both names: it is found as "Stop" while the sound plays and as "Play"
        // once it has stopped.
        QTest::newRow("the player's Stop stops it")
            << Stage::XPlayed << button << "Stop" << press << Effect([](flow::Window& w) {
                   QVERIFY(!w->MoviePlayer1->isPlaying());
                   QVERIFY(find(w.w.get(), QAccessible::Button, "Play"));
               });
    }
    void pressMainWindow() {
        QFETCH(Stage, stage);
        QFETCH(int, role);
        QFETCH(QString, control);
        QFETCH(QString, action);
        QFETCH(Effect, effect);
        flow::Window w(flow::Window::Sound::Device);
        reach(w, stage);
        if (QTest::currentTestFailed())
            return;
        // Looked up afresh in this row's window; a control that is missing, ambiguous or without
        // the action fails here under its name, before any effect is judged.
        QVERIFY2(press(find(w.w.get(), QAccessible::Role(role), control), action), qPrintable(control));
        // A failed check inside the effect returns from the effect only. Nothing may follow this
        // call without asking currentTestFailed first.
        effect(w);
    }

    void aboutWindowNamed() {
        AboutFenster about;
        QCOMPARE(unnamed(&about), QStringList());
        QCOMPARE(tree(&about)->role(), QAccessible::Dialog);
        QVERIFY(!name(tree(&about)).isEmpty());
        QVERIFY(press(find(&about, QAccessible::Button, "english text")));
        // Walked a second time because the switch of language changes texts, and the names must
        // hold in both.
        QCOMPARE(unnamed(&about), QStringList());
    }

    void pressAboutWindow() {
        AboutFenster about;
        // find takes nodes on view only and the test never calls show, so this also requires the
        // window to be visible once it is constructed.
        QVERIFY(find(&about, QAccessible::StaticText, DisplayText(AboutFenster::GermanText())));
        QVERIFY(press(find(&about, QAccessible::Button, "english text")));
        QVERIFY(find(&about, QAccessible::StaticText, DisplayText(AboutFenster::EnglishText())));
        QVERIFY(press(find(&about, QAccessible::Button, "Deutsch")));
        QVERIFY(find(&about, QAccessible::StaticText, DisplayText(AboutFenster::GermanText())));
        // The button is named after the language it leads to: "english text" becomes "Deutsch" and
        // comes back here, so the switch works both ways.
        QVERIFY(find(&about, QAccessible::Button, "english text"));
        QVERIFY(press(find(&about, QAccessible::Button, "OK")));
        QVERIFY(!about.isVisible());
    }
};

QTEST_MAIN(TstAccess)
#include "tst_access.moc"
