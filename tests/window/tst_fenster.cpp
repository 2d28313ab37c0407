#include "audio/audiotypes.h"
#include "core/layout.h"
#include "painted.h"
#include "widgets/controls.h"
#include "window/fenster1.h"
#include "window/movieplayer.h"
#include "window/pictures.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// A window with the chance and the beep under the test's control.
struct Window {
    double r = 0.1; // from X = 0 or 1 this draws A
    int beeps = 0;
    QList<int> quits;
    std::unique_ptr<Fenster1> w;

    Window() {
        Services services;
        services.random = [this] { return r; };
        services.beep = [this] { ++beeps; };
        services.quit = [this](int code) { quits << code; };
        w = std::make_unique<Fenster1>(services);
    }
    Fenster1* operator->() const { return w.get(); }
};

} // namespace

class TestFenster : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AudioTypes::Init(); }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("helpTag");
        QTest::addColumn<int>("pixelSize"); // 0: the default size, which is in pixels too
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("shown");
        struct Row {
            const char *name, *kind, *text, *helpTag;
            int pixelSize;
            bool enabled, shown;
        };
        // clang-format off
        const Row rows[] = {
            {"StaticText1", "Label", "Drag two audiofiles here:\r", "Drag area:\ndrag files to compare here", 12, true, true},
            {"Rectangle1", "Rectangle", "", "", 0, true, true},
            {"BevelButton2", "BevelButton", "", "vote for B", 12, false, true},
            {"BevelButton1", "BevelButton", "", "vote for A", 12, false, true},
            {"CanvasSmiley", "Canvas", "", "", 0, true, true},
            {"PushButtonA", "QPushButton", "Play A", "", 12, true, true},
            {"PushButtonB", "QPushButton", "Play B", "", 12, true, true},
            {"PushButtonX", "QPushButton", "Play X", "", 12, true, true},
            {"PushButtonC", "QPushButton", "Clear", "clears the files", 12, true, true},
            {"MoviePlayer1", "MoviePlayer", "", "play and stop can be triggered by space bar", 0, true, false},
            {"ProgressBar1", "ScoreBar", "", "number of correct answers", 0, true, true},
            {"ProgressBar2", "ScoreBar", "", "number of false answers", 0, true, true},
            {"CanvasY", "Canvas", "", "", 0, true, true},
            {"CanvasN", "Canvas", "", "", 0, true, true},
            {"Yes", "Label", "0", "number of correct answers", 12, true, true},
            {"No", "Label", "0", "number of false answers", 12, true, true},
            {"CanvasRuler", "Canvas", "", "", 0, true, true},
            {"CheckBox1", "QCheckBox", "auto Reset", "resets the statistic with every new file", 0, true, true},
            {"PushButtonR", "QPushButton", "Reset", "reset the statistics", 0, true, true},
            {"Zeit", "Label", "", "", 0, true, true},
        };
        // clang-format on
        for (const Row& r : rows)
            QTest::addRow("%s", r.name)
                << r.name << r.kind << r.text << r.helpTag << r.pixelSize << r.enabled << r.shown;
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, helpTag);
        QFETCH(int, pixelSize);
        QFETCH(bool, enabled);
        QFETCH(bool, shown);
        Window w;
        auto* c = w->findChild<QWidget*>(name);
        QVERIFY(c);
        QCOMPARE(QString::fromLatin1(c->metaObject()->className()), kind);
        if (auto* label = qobject_cast<Label*>(c))
            QCOMPARE(label->text(), text);
        else if (auto* button = qobject_cast<QAbstractButton*>(c))
            QCOMPARE(button->text(), text);
        QCOMPARE(c->toolTip(), helpTag);
        QCOMPARE(c->accessibleDescription(), helpTag);
        // Sizes are pixels, whatever the desktop's font: the places are pixels.
        QCOMPARE(c->font().pixelSize(), pixelSize ? pixelSize : 11);
        QCOMPARE(c->isEnabled(), enabled);
        QCOMPARE(c->isVisible(), shown);
        // A screen reader hears the visible text, else the help tag; the
        // score says what it counts.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
        QVERIFY(a);
        const QHash<QString, QString> spoken{
            {"Yes", "correct answers: 0"},
            {"No", "false answers: 0"},
            {"ProgressBar1", "number of correct answers: 0 of 20"},
            {"ProgressBar2", "number of false answers: 0 of 20"},
            {"CanvasSmiley", "no answer yet"},
        };
        if (spoken.contains(name))
            QCOMPARE(a->text(QAccessible::Name), spoken.value(name));
        else if (!text.isEmpty() || !helpTag.isEmpty())
            QCOMPARE(a->text(QAccessible::Name), text.isEmpty() ? helpTag : DisplayText(text));
    }

    // Creation order is stacking order; the vote buttons and the smiley lie in the white area.
    void stackingOrder() {
        Window w;
        auto names = [](QWidget* parent) {
            QStringList list;
            for (QObject* o : parent->children())
                if (o->isWidgetType())
                    list << o->objectName();
            return list;
        };
        QCOMPARE(names(w->centralWidget()),
                 QStringList({"StaticText1", "Rectangle1", "PushButtonA", "PushButtonB", "PushButtonX",
                              "PushButtonC", "MoviePlayer1", "ProgressBar1", "ProgressBar2", "CanvasY",
                              "CanvasN", "Yes", "No", "CanvasRuler", "CheckBox1", "PushButtonR", "Zeit"}));
        QCOMPARE(names(w->Rectangle1), QStringList({"BevelButton2", "BevelButton1", "CanvasSmiley"}));
    }

    // After start: nothing loaded, nothing counted, no trial, drops taken, the timer off.
    void startState() {
        Window w;
        QCOMPARE(w->xvalue, 0);
        QCOMPARE(w->status, 0);
        QVERIFY(!w->files && !w->voted && !w->guess);
        QCOMPARE(w->NameText, QStringLiteral("Drop files here"));
        QVERIFY(w->ErrorText.isEmpty());
        QCOMPARE(w->ProgressBar1->maximum(), 20);
        QCOMPARE(w->ProgressBar2->maximum(), 20);
        QCOMPARE(w->ProgressBar1->value(), 0);
        QVERIFY(!w->ProgressBar1->isTextVisible());
        QVERIFY(w->CheckBox1->isChecked());
        QVERIFY(!w->BevelButton1->value() && !w->BevelButton2->value());
        QVERIFY(!w->Timer1->isActive());
        QCOMPARE(w->Timer1->interval(), 100);
        QVERIFY(w->acceptDrops());
        QCOMPARE(w->windowTitle(), QStringLiteral("Sonivara"));
        QVERIFY(!w->menuBar()->actions().isEmpty());
        // The vote for A carries the arrow to the right, the vote for B the one to the left.
        auto icon = [](BevelButton* b) {
            return b->icon().pixmap(36, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        QCOMPARE(icon(w->BevelButton1), Pfeilre2().toImage().convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(icon(w->BevelButton2), Pfeilli2().toImage().convertToFormat(QImage::Format_ARGB32));
        // Space and the vote keys are the window's: the vote buttons never take focus.
        QCOMPARE(w->BevelButton1->focusPolicy(), Qt::NoFocus);
        QCOMPARE(w->BevelButton2->focusPolicy(), Qt::NoFocus);
    }

    // The content below the menu bar: 340 high always, 390 to 760 wide; every
    // control where the width rule puts it, inside the window.
    void geometry_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("width");
        QTest::newRow("design") << 480 << 480;
        QTest::newRow("narrowest") << 390 << 390;
        QTest::newRow("widest") << 760 << 760;
        QTest::newRow("too narrow") << 200 << 390;
        QTest::newRow("too wide") << 2000 << 760;
    }
    void geometry() {
        QFETCH(int, asked);
        QFETCH(int, width);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
        const int bar = w->height() - w->centralWidget()->height();
        w->resize(asked, 1000);
        QCOMPARE(w->centralWidget()->size(), QSize(width, layout::Height));
        QCOMPARE(w->height(), layout::Height + bar);
        for (const layout::Place& p : layout::Places()) {
            auto* c = w->findChild<QWidget*>(p.name);
            const QRect inContent(c->mapTo(w->centralWidget(), QPoint(0, 0)), c->size());
            QCOMPARE(inContent, layout::FollowWidth(p, width));
            QVERIFY2(w->centralWidget()->rect().contains(inContent), p.name);
        }
        // The window manager is told the limits by the window itself.
        QCOMPARE(w->minimumWidth(), 390);
        QCOMPARE(w->maximumWidth(), 760);
        QCOMPARE(w->minimumHeight(), w->maximumHeight());
    }

    // The ticks appear and vanish on request and follow the player's width.
    void ruler_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("ticks");
        QTest::newRow("480") << 480 << 13;
        QTest::newRow("390") << 390 << 10;
        QTest::newRow("760") << 760 << 21;
    }
    void ruler() {
        QFETCH(int, width);
        QFETCH(int, ticks);
        Window w;
        w->resize(width, w->height());
        auto blackInRow = [&](int y) {
            const QImage img = w->CanvasRuler->grab().toImage();
            int n = 0;
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == qRgb(0, 0, 0);
            return n;
        };
        QCOMPARE(blackInRow(2), 0);
        w->DrawRulerTicks();
        QCOMPARE(blackInRow(0), ticks);
        QCOMPARE(blackInRow(4), ticks);
        QCOMPARE(blackInRow(5), 0);
        w->ClearRuler();
        QCOMPARE(blackInRow(2), 0);
    }

    // A trial step by step: the vote buttons, the score, the message, the
    // marks and the smiley as the canvas shows it. Steps: f = a pair loaded,
    // n = new X, h = X heard, 1 / 2 = click on the vote button for A / B,
    // + = a whole correct trial (n, h, the vote for X), R = the Reset button,
    // a / x = the keys "a" and "x", w = the window hidden and shown again.
    // The random draw always makes X = A.
    void trialSteps_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("buttons"); // A then B: e(nabled)/d(isabled), p(ressed)/r(eleased)
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("yes");
        QTest::addColumn<int>("no");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<QString>("message"); // "AB": the file lines; "AB!": and "Don't guess!"
        QTest::addColumn<QString>("mark");    // the play button with the default mark, or "-"
        QTest::addColumn<int>("face");        // the smiley on the canvas
        const QString full = "f" + QString(20, '+'), over = "f" + QString(25, '+');
        // clang-format off
        QTest::newRow("start")                               << ""          << "dr dr" << 0 << 0 << 0 << 0 << "-"   << "-" << 0;
        QTest::newRow("trial open")                          << "fn"         << "er er" << 0 << 0 << 0 << 0 << "AB"  << "-" << 0;
        QTest::newRow("judged, answer A, correct")           << "fnh1"       << "ep dr" << 1 << 1 << 0 << 0 << "AB"  << "-" << 1;
        QTest::newRow("judged, answer B, false")             << "fnh2"       << "dr ep" << 2 << 0 << 1 << 0 << "AB"  << "-" << 2;
        QTest::newRow("guessed, answer A")                   << "fn1"        << "dp dr" << 3 << 0 << 1 << 1 << "AB!" << "-" << 3;
        QTest::newRow("guessed, answer B")                   << "fn2"        << "dr dp" << 3 << 0 << 1 << 1 << "AB!" << "-" << 3;
        QTest::newRow("clicks after the vote count nothing") << "fnh111"     << "ep dr" << 1 << 1 << 0 << 0 << "AB"  << "-" << 1;
        QTest::newRow("next trial releases both")            << "fnh1n"      << "er er" << 0 << 1 << 0 << 0 << "AB"  << "-" << 0;
        QTest::newRow("next trial counts on")                << "fnh1nh2nh1" << "ep dr" << 1 << 2 << 1 << 0 << "AB"  << "-" << 1;
        QTest::newRow("no files: a click votes nothing")     << "n1"         << "ep er" << 0 << 0 << 0 << 0 << "-"   << "-" << 0;
        QTest::newRow("X played: the vote is judged")        << "fnx1"       << "ep dr" << 1 << 1 << 0 << 0 << "AB"  << "-" << 1;
        QTest::newRow("X playing")                           << "fnx"        << "er er" << 1 << 0 << 0 << 0 << "AB"  << "X" << 0;
        // The bar keeps no more than 20; the counter shows what the bar holds.
        QTest::newRow("count holds at 20")                   << over         << "ep dr" << 1 << 20 << 0 << 0 << "AB" << "-" << 1;
        // Reset clears the score, the smiley and the time, but not the trial.
        QTest::newRow("reset leaves the trial open")         << "fnh2nR"     << "er er" << 0 << 0 << 0 << 0 << "AB"  << "-" << 0;
        QTest::newRow("after reset X is still unheard")      << "fnh2nR1"    << "dp dr" << 3 << 0 << 1 << 1 << "AB!" << "-" << 3;
        QTest::newRow("after reset the vote counts from 0")  << "fnh2nRh1"   << "ep dr" << 1 << 1 << 0 << 0 << "AB"  << "-" << 1;
        // Every new trial shows the neutral face, though the request that
        // opens it sets status to 1 before the canvas paints.
        QTest::newRow("play after a correct vote")           << "fnh1a"      << "er er" << 1 << 1 << 0 << 0 << "AB"  << "A" << 0;
        QTest::newRow("play after a false vote")             << "fnh2a"      << "er er" << 1 << 0 << 1 << 0 << "AB"  << "A" << 0;
        QTest::newRow("play after a guess")                  << "fn1a"       << "er er" << 1 << 0 << 1 << 1 << "AB"  << "A" << 0;
        QTest::newRow("X after a correct vote")              << "fnh1x"      << "er er" << 1 << 1 << 0 << 0 << "AB"  << "X" << 0;
        QTest::newRow("play after the 20th: auto reset")     << full + "a"   << "er er" << 1 << 0 << 0 << 0 << "AB"  << "A" << 0;
        // A repaint the window system asks for shows the face of status 1.
        QTest::newRow("window shown again while playing")    << "fnh1aw"     << "er er" << 1 << 1 << 0 << 0 << "AB"  << "A" << 1;
        // clang-format on
    }
    void trialSteps() {
        QFETCH(QString, steps);
        QFETCH(QString, buttons);
        QFETCH(int, status);
        QFETCH(int, yes);
        QFETCH(int, no);
        QFETCH(int, beeps);
        QFETCH(QString, message);
        QFETCH(QString, mark);
        QFETCH(int, face);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
        const QString files = "A = a.wav\rB = b.wav\r";
        for (QChar s : steps) {
            switch (s.unicode()) {
            case 'f':
                w->files = true;
                w->NameText = files;
                w->StaticText1->setText(files);
                break;
            case 'n':
                w->newx();
                break;
            case 'h':
                w->guess = false;
                break;
            case '1':
                w->BevelButton1->click();
                break;
            case '2':
                w->BevelButton2->click();
                break;
            case '+':
                w->newx();
                w->guess = false;
                (w->xvalue == 1 ? w->BevelButton1 : w->BevelButton2)->click();
                break;
            case 'R':
                w->Zeit->setText("1:23");
                w->PushButtonR->click();
                QVERIFY(w->Zeit->text().isEmpty());
                break;
            case 'a':
                QTest::keyClick(w.w.get(), Qt::Key_A);
                break;
            case 'x':
                QTest::keyClick(w.w.get(), Qt::Key_X);
                break;
            case 'w':
                w->hide();
                w->show();
                QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
                break;
            }
            QCoreApplication::processEvents();
        }
        auto look = [](BevelButton* b) {
            return QString(b->isEnabled() ? "e" : "d") + (b->value() ? "p" : "r");
        };
        QCOMPARE(look(w->BevelButton1) + " " + look(w->BevelButton2), buttons);
        QCOMPARE(w->status, status);
        QCOMPARE(w->ProgressBar1->value(), yes);
        QCOMPARE(w->Yes->text(), QString::number(yes));
        QCOMPARE(w->ProgressBar2->value(), no);
        QCOMPARE(w->No->text(), QString::number(no));
        QCOMPARE(w.beeps, beeps);
        QVERIFY(!(w->voted && w->guess));
        const QString shown = message == "-"    ? QStringLiteral("Drag two audiofiles here:\r")
                              : message == "AB" ? files
                                                : files + "Don't guess!";
        QCOMPARE(w->StaticText1->text(), shown);
        QCOMPARE(QString(w->PushButtonA->isDefault()   ? "A"
                         : w->PushButtonB->isDefault() ? "B"
                         : w->PushButtonX->isDefault() ? "X"
                                                       : "-"),
                 mark);
        const QPixmap faces[] = {Smily0(), Smily1(), Smily2(), Smily3()};
        const QImage painted = w->CanvasSmiley->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(painted, faces[face].toImage().convertToFormat(QImage::Format_ARGB32));
    }

    // newx draws from the last X with the window's random source.
    void newxDraws() {
        Window w;
        w.r = 0.5;
        w->newx(); // from 0: B
        QCOMPARE(w->xvalue, 2);
        w->newx(); // from B: A
        QCOMPARE(w->xvalue, 1);
        w->newx(); // from A: B
        QCOMPARE(w->xvalue, 2);
        QVERIFY(w->guess && !w->voted);
    }

    // The smiley shows the picture of the status at its own size; any other status, nothing.
    void smiley_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
        QTest::newRow("other") << 4;
    }
    void smiley() {
        QFETCH(int, status);
        Window w;
        w->status = status;
        const QImage got = paintedBy([&](QPainter& g) { w->CanvasSmiley_Paint(g); }, QSize(70, 70));
        const QPixmap faces[] = {Smily0(), Smily1(), Smily2(), Smily3()};
        if (status > 3) {
            QCOMPARE(got, paintedBy([](QPainter&) {}, QSize(70, 70)));
            return;
        }
        QCOMPARE(got, faces[status].toImage().convertToFormat(QImage::Format_ARGB32));
    }

    // The lamps are the correct and the false face, shrunk into 23 x 23.
    void lamps() {
        Window w;
        auto shrunk = [](const QPixmap& face) {
            return face.toImage()
                .convertToFormat(QImage::Format_ARGB32)
                .scaled(23, 23, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        const QImage y = paintedBy([&](QPainter& g) { w->CanvasY_Paint(g); }, QSize(23, 23));
        const QImage n = paintedBy([&](QPainter& g) { w->CanvasN_Paint(g); }, QSize(23, 23));
        // Scaling filters differ a little; the other face is far off.
        QVERIFY(distance(y, shrunk(Smily1())) < 15);
        QVERIFY(distance(n, shrunk(Smily2())) < 15);
        QVERIFY(distance(y, shrunk(Smily2())) > 30);
        QVERIFY(distance(n, shrunk(Smily1())) > 30);
    }

    // Labels show CRs as line breaks and never read markup.
    void labelText() {
        Label l(nullptr, true);
        l.setText("A = <b>x</b>.wav\rB = y.wav\r");
        QCOMPARE(l.text(), QStringLiteral("A = <b>x</b>.wav\rB = y.wav\r"));
        // Each line of several is isolated, so no line's direction reaches the next.
        const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
        QCOMPARE(l.QLabel::text(),
                 fsi + "A = <b>x</b>.wav" + pdi + '\n' + fsi + "B = y.wav" + pdi + '\n' + fsi + pdi);
        QCOMPARE(l.textFormat(), Qt::PlainText);
    }

    // A vote button stays pressed until the program lets it go.
    void bevelButtonIsSticky() {
        BevelButton b;
        int actions = 0;
        connect(&b, &BevelButton::action, [&] { ++actions; });
        b.click();
        b.click();
        QVERIFY(b.value());
        QCOMPARE(actions, 2);
        b.setValue(false);
        QVERIFY(!b.value());
    }

    void closeBoxQuits() {
        Window w;
        QVERIFY(w->close());
        QCOMPARE(w.quits, QList<int>({0}));
    }
};

QTEST_MAIN(TestFenster)
#include "tst_fenster.moc"
