// The keyboard runs the whole test: each key acts for the whole window,
// whichever control has the focus.
#include "core/keycommand.h"
#include "core/trial.h"
#include "widgets/controls.h"
#include "window/fenster1.h"
#include "window/movieplayer.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>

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

bool Fenster1::eventFilter(QObject* watched, QEvent* e) {
    const bool press = e->type() == QEvent::KeyPress;
    if (!press && e->type() != QEvent::KeyRelease)
        return QMainWindow::eventFilter(watched, e);
    // Only keys meant for this window's own widgets; other windows (the about
    // window, the restart question) and menu shortcuts keep theirs.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return QMainWindow::eventFilter(watched, e);
    auto* ke = static_cast<QKeyEvent*>(e);
    // F10 opens the menus, as it does elsewhere on a Linux desktop; Alt with
    // an underlined letter is the menu bar's own.
    if (ke->key() == Qt::Key_F10 && !(ke->modifiers() & ~Qt::KeypadModifier)) {
        if (press && !menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().constFirst());
        return true;
    }
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QMainWindow::eventFilter(watched, e);
    const QString key = keyText(ke->key(), ke->text());
    if (keyCommand(key) == KeyCommand::None)
        return QMainWindow::eventFilter(watched, e);
    if (press)
        Act([this, key] { KeyDown(key); });
    // The window has acted on this key: the focused control must not also
    // take it (a space would press the focused button a second time).
    return true;
}
