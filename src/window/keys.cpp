// The keyboard runs the whole test: each key acts for the whole window,
// whichever control has the focus.
#include "core/keycommand.h"
#include "core/trial.h"
#include "widgets/controls.h"
#include "window/fenster1.h"
#include "window/movieplayer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <initializer_list>
#include <memory>

bool Fenster1::KeyDown(const QString& key) {
    const core::KeyPlan plan = core::planKey(State(), key);
    switch (plan.action) {
    case core::KeyAction::StopPlayer:
        MoviePlayer1->stop();
        status = plan.status;
        break;
    case core::KeyAction::StartPlayer:
        MoviePlayer1->play();
        status = plan.status;
        break;
    case core::KeyAction::ClickPlayA:
        PushButtonA->click();
        break;
    case core::KeyAction::ClickPlayB:
        PushButtonB->click();
        break;
    case core::KeyAction::ClickPlayX:
        PushButtonX->click();
        break;
    case core::KeyAction::ClickReset:
        PushButtonR->click();
        break;
    case core::KeyAction::ClickClear:
        PushButtonC->click();
        break;
    case core::KeyAction::Vote: {
        const bool forA = plan.answer == 1;
        (forA ? BevelButton2 : BevelButton1)->setEnabled(false);
        // Pressing the button from code casts no vote of its own: only the
        // call below does.
        (forA ? BevelButton1 : BevelButton2)->setValue(true);
        vote(plan.answer);
        break;
    }
    case core::KeyAction::None:
        break;
    }
    return false;
}

namespace {

// The play button that holds the default mark, if one does.
QPushButton* markedButton(std::initializer_list<QPushButton*> buttons) {
    for (QPushButton* b : buttons)
        if (b->isDefault() && b->isEnabled())
            return b;
    return nullptr;
}

// Whether a key the window has acted on goes on to the control that has the
// focus, as the desktop handles it there: space ticks a focused check box,
// an arrow moves the focus. Space on a button is the one exception: it
// would press the button as well, and the focus rests on a play button
// after most clicks, so space could neither stop nor resume.
bool goesOnTo(QObject* control, const QString& key) {
    return key != QStringLiteral(" ") || !qobject_cast<QAbstractButton*>(control) ||
           qobject_cast<QCheckBox*>(control);
}

} // namespace

bool Fenster1::eventFilter(QObject* watched, QEvent* e) {
    const bool press = e->type() == QEvent::KeyPress;
    if (passingKeyOn_ || (!press && e->type() != QEvent::KeyRelease))
        return QMainWindow::eventFilter(watched, e);
    // Only keys meant for this window's own widgets; other windows (the about
    // window, the restart question) and menu shortcuts keep theirs.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return QMainWindow::eventFilter(watched, e);
    auto* ke = static_cast<QKeyEvent*>(e);
    const bool plain = !(ke->modifiers() & ~Qt::KeypadModifier);
    // F10 opens the menus, as it does elsewhere on a Linux desktop; Alt with
    // an underlined letter is the menu bar's own.
    if (ke->key() == Qt::Key_F10 && plain) {
        if (press && !menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().constFirst());
        return true;
    }
    // Return and Enter press the button that holds the default mark, as in a
    // dialog, whichever control has the focus; the focused button must not
    // also take the key.
    if (press && plain && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
        if (QPushButton* marked = markedButton({PushButtonA, PushButtonB, PushButtonX})) {
            Act([marked] { marked->click(); });
            return true;
        }
        return QMainWindow::eventFilter(watched, e);
    }
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QMainWindow::eventFilter(watched, e);
    const QString key = keyText(ke->key(), ke->text());
    if (keyCommand(key) == KeyCommand::None)
        return QMainWindow::eventFilter(watched, e);
    const bool goesOn = goesOnTo(watched, key);
    if (!press)
        return goesOn ? QMainWindow::eventFilter(watched, e) : true;
    Act([this, key] { KeyDown(key); }, keyCommand(key) == KeyCommand::Clear);
    if (goesOn) {
        // KeyDown has acted; now the framework's own handling of the key.
        // A copy, sent past this filter: had the key simply gone on from
        // here, a control that leaves it to its parent would bring it back
        // through this filter, and the window would act a second time.
        const std::unique_ptr<QEvent> copy(e->clone());
        passingKeyOn_ = true;
        QCoreApplication::sendEvent(watched, copy.get());
        passingKeyOn_ = false;
    }
    return true;
}
