// The main window: its settings, its controls and how they follow the width.
#include "window/fenster1.h"

#include "core/drop.h"
#include "core/layout.h"
#include "widgets/controls.h"
#include "window/accessible.h"
#include "window/menubar1.h"
#include "window/movieplayer.h"
#include "window/pictures.h"
#include "window/spoken.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

// The size of the controls stored with the default size; the largest whose
// digits fit the 11 pixels of Zeit.
constexpr int kDefaultTextPixels = 11;

// The white panel and what lies on it look the same in any desktop palette:
// black counters on white, and vote buttons with light faces on which even a
// disabled arrow shows.
QPalette panelPalette() {
    QPalette p(QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    return p;
}

QPushButton* makePushButton(QWidget* parent, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

Fenster1::Fenster1(Services services, QWidget* parent)
    : QMainWindow(parent), services_(WithRealServices(std::move(services), this)) {
    Layout();
    CreateControls();
    AddMenuHandlers();
    Open();
    // Window-wide keys are looked at before the focused control sees them.
    qApp->installEventFilter(this);
    show();
}

Fenster1::~Fenster1() {
    qApp->removeEventFilter(this);
    // The children outlive this part of the object; nothing they emit on the
    // way out may reach the handlers.
    if (MoviePlayer1)
        MoviePlayer1->disconnect(this);
    if (Timer1)
        Timer1->stop();
}

void Fenster1::Layout() {
    setMenuBar(MenuBar1::Instance());
    setWindowTitle(QStringLiteral("Sonivara"));
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    content_->setMinimumSize(layout::MinWidth, layout::Height);
    content_->setMaximumSize(layout::MaxWidth, layout::Height);
    setCentralWidget(content_);
    // The window manager sees only the window's own limits, so the window
    // carries them too, with the menu bar on top of the content.
    const int bar = menuBar()->sizeHint().height();
    setMinimumSize(layout::MinWidth, layout::Height + bar);
    setMaximumSize(layout::MaxWidth, layout::Height + bar);
    resize(layout::DesignWidth, layout::Height + bar);
}

void Fenster1::CreateControls() {
    accessible::Install();
    content_->setFont(SystemFont(kDefaultTextPixels));
    const QFont size12 = SystemFont(12);
    // A control's action goes to its handler through Act, so it waits for a
    // drop that is still opening its files (or, callsOff, gives up on it).
    auto acted = [this](void (Fenster1::*handler)(), bool callsOff = false) {
        return [this, handler, callsOff] { Act([this, handler] { (this->*handler)(); }, callsOff); };
    };
    // Places a new control under its name, where the layout table puts it.
    auto place = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(layout::PlaceInParent(*layout::FindPlace(name), layout::DesignWidth));
    };

    StaticText1 = new Label(content_, true);
    place(StaticText1, "StaticText1");
    StaticText1->setFont(size12);
    StaticText1->setElideLines(true);
    // Two long names may differ only in their middle: what tells them apart stays in view.
    StaticText1->setKeptPart(core::differingPart);
    StaticText1->setMargin(1); // a file name's first or last letter would touch the edge
    StaticText1->setText(core::dropPrompt());
    SetHelpTag(StaticText1, core::dropAreaHelp());

    Rectangle1 = new Rectangle(content_);
    place(Rectangle1, "Rectangle1");
    Rectangle1->setPalette(panelPalette());

    // The vote buttons have no caption: the arrow and the help tag say what they do.
    auto makeVoteButton = [&](const char* name, const QPixmap& arrow, const QString& tag,
                              void (Fenster1::*handler)()) {
        auto* b = new BevelButton(Rectangle1);
        place(b, name);
        b->setIcon(QIcon(arrow));
        b->setIconSize(QSize(36, 16));
        b->setFont(size12);
        b->setEnabled(false);
        SetHelpTag(b, tag);
        b->setAccessibleName(tag);
        connect(b, &BevelButton::action, this, acted(handler));
        return b;
    };
    BevelButton2 = makeVoteButton("BevelButton2", Pfeilli2(), QStringLiteral("vote for B"),
                                  &Fenster1::BevelButton2_Action);
    BevelButton1 = makeVoteButton("BevelButton1", Pfeilre2(), QStringLiteral("vote for A"),
                                  &Fenster1::BevelButton1_Action);

    CanvasSmiley = new Canvas(Rectangle1);
    place(CanvasSmiley, "CanvasSmiley");
    CanvasSmiley->onPaint = [this](QPainter& g) {
        PaintSmiley(g);
        // Named after the face it shows, so the name changes with the picture.
        const QString name = spoken::SmileyName(smileyFace_.value_or(status));
        if (CanvasSmiley->accessibleName() != name)
            CanvasSmiley->setAccessibleName(name);
    };
    CanvasSmiley->setAccessibleName(spoken::SmileyName(status));

    PushButtonA = makePushButton(content_, QStringLiteral("Play A"));
    place(PushButtonA, "PushButtonA");
    PushButtonA->setFont(size12);
    connect(PushButtonA, &QPushButton::clicked, this, acted(&Fenster1::PushButtonA_Action));

    PushButtonB = makePushButton(content_, QStringLiteral("Play B"));
    place(PushButtonB, "PushButtonB");
    PushButtonB->setFont(size12);
    connect(PushButtonB, &QPushButton::clicked, this, acted(&Fenster1::PushButtonB_Action));

    PushButtonX = makePushButton(content_, QStringLiteral("Play X"));
    place(PushButtonX, "PushButtonX");
    PushButtonX->setFont(size12);
    connect(PushButtonX, &QPushButton::clicked, this, acted(&Fenster1::PushButtonX_Action));

    PushButtonC = makePushButton(content_, QStringLiteral("Clear"));
    place(PushButtonC, "PushButtonC");
    PushButtonC->setFont(size12);
    SetHelpTag(PushButtonC, QStringLiteral("clears the files"));
    connect(PushButtonC, &QPushButton::clicked, this, acted(&Fenster1::PushButtonC_Action, true));

    MoviePlayer1 = new MoviePlayer(services_.engine, content_);
    place(MoviePlayer1, "MoviePlayer1");
    MoviePlayer1->setVisible(false);
    MoviePlayer1->setFocusPolicy(Qt::NoFocus);
    SetHelpTag(MoviePlayer1, QStringLiteral("play and stop can be triggered by space bar"));
    MoviePlayer1->setAccessibleName(MoviePlayer1->accessibleDescription());
    connect(MoviePlayer1, &MoviePlayer::played, this, &Fenster1::MoviePlayer1_Play);
    connect(MoviePlayer1, &MoviePlayer::stopped, this, &Fenster1::MoviePlayer1_Stop);

    auto makeBar = [this, &place](const char* name, const QString& tag) {
        auto* bar = new ScoreBar(content_);
        place(bar, name);
        bar->setRange(0, 20);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setFocusPolicy(Qt::NoFocus);
        SetHelpTag(bar, tag);
        bar->setAccessibleName(tag);
        return bar;
    };
    ProgressBar1 = makeBar("ProgressBar1", QStringLiteral("number of correct answers"));
    ProgressBar2 = makeBar("ProgressBar2", QStringLiteral("number of false answers"));

    CanvasY = new Canvas(content_);
    place(CanvasY, "CanvasY");
    CanvasY->onPaint = [this](QPainter& g) { CanvasY_Paint(g); };

    CanvasN = new Canvas(content_);
    place(CanvasN, "CanvasN");
    CanvasN->onPaint = [this](QPainter& g) { CanvasN_Paint(g); };

    auto makeCounter = [&](const char* name, const QString& tag, bool correct) {
        auto* l = new Label(content_, false);
        place(l, name);
        l->setFont(size12);
        l->setPalette(panelPalette()); // it lies on the white panel
        l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        l->setNameFormat(spoken::CountName(correct, QStringLiteral("%1")));
        l->setText(QStringLiteral("0"));
        SetHelpTag(l, tag);
        return l;
    };
    Yes = makeCounter("Yes", QStringLiteral("number of correct answers"), true);
    No = makeCounter("No", QStringLiteral("number of false answers"), false);

    CanvasRuler = new Canvas(content_);
    place(CanvasRuler, "CanvasRuler");
    CanvasRuler->onPaint = [this](QPainter& g) {
        if (!rulerTicksShown_)
            return;
        g.setPen(Qt::black);
        for (int x : layout::RulerTicks(MoviePlayer1->width()))
            g.drawLine(x, 0, x, 4);
    };

    CheckBox1 = new QCheckBox(QStringLiteral("auto Reset"), content_);
    place(CheckBox1, "CheckBox1");
    CheckBox1->setChecked(true);
    SetHelpTag(CheckBox1, QStringLiteral("resets the statistic with every new file"));

    PushButtonR = makePushButton(content_, QStringLiteral("Reset"));
    place(PushButtonR, "PushButtonR");
    SetHelpTag(PushButtonR, QStringLiteral("reset the statistics"));
    connect(PushButtonR, &QPushButton::clicked, this, acted(&Fenster1::PushButtonR_Action));

    Zeit = new Label(content_, false);
    place(Zeit, "Zeit");
    Zeit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Zeit->setIndent(1); // keeps a first digit off the edge

    // Not a control of its own: it only speaks.
    announcer_ = new Announcer(this);
    announcer_->setObjectName(QStringLiteral("Announcer"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer1->setSingleShot(false);
    connect(Timer1, &QTimer::timeout, this, &Fenster1::Timer1_Action);

    // Tab order as stored, among the window's own controls.
    std::vector<std::pair<int, QWidget*>> chain;
    for (const layout::Place& p : layout::Places()) {
        auto* w = content_->findChild<QWidget*>(QString::fromLatin1(p.name), Qt::FindDirectChildrenOnly);
        if (w && (w->focusPolicy() & Qt::TabFocus))
            chain.emplace_back(p.tabIndex, w);
    }
    std::stable_sort(chain.begin(), chain.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1].second, chain[i].second);
}

void Fenster1::AddMenuHandlers() {
    auto bind = [this](const char* item, bool (Fenster1::*handler)()) {
        if (auto* action = menuBar()->findChild<QAction*>(QString::fromUtf8(item)))
            connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    bind("AblageSchließen", &Fenster1::_AblageSchliessen_Action);
    bind("AblageUeber", &Fenster1::_AblageUeber_Action);
    bind("AblageBeenden", &Fenster1::_AblageBeenden_Action);
}

void Fenster1::Close() {
    services_.quit(0);
}

// The window system asks for the whole window: the smiley shows the face of
// status as it stands now.
void Fenster1::showEvent(QShowEvent* e) {
    smileyFace_.reset();
    QMainWindow::showEvent(e);
}

void Fenster1::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange && CanvasSmiley) {
        smileyFace_.reset();
        CanvasSmiley->update();
    }
    QMainWindow::changeEvent(e);
}

void Fenster1::closeEvent(QCloseEvent* e) {
    e->accept();
    Close();
}

void Fenster1::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (!Timer1) // the controls are not there yet
        return;
    for (const layout::Place& p : layout::Places())
        if (auto* w = content_->findChild<QWidget*>(QString::fromLatin1(p.name)))
            w->setGeometry(layout::PlaceInParent(p, content_->width()));
    Resized();
}

void Fenster1::DrawRulerTicks() {
    rulerTicksShown_ = true;
    CanvasRuler->update();
}

void Fenster1::ClearRuler() {
    rulerTicksShown_ = false;
    CanvasRuler->update();
}

void Fenster1::AnnounceVote() {
    announcer_->say(spoken::VoteAnnouncement(status, ProgressBar1->value(), ProgressBar2->value()));
}
