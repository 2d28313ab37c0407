// The keyboard runs the whole test: each key acts for the whole window,
// whichever control has the focus.
#include "media/movieplayer.h"
#include "window/controls.h"
#include "window/fenster1.h"
#include "window/keycommand.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>

bool Fenster1::KeyDown(const QString& key) {
    switch (keyCommand(key)) {
    case KeyCommand::PlayStop:
        // Decided on status alone: after a stop by the bar or the end of the
        // movie it still reads 1, and the first press only resets it.
        if (status == 1) {
            MoviePlayer1->stop();
            status = 0;
        } else {
            MoviePlayer1->play();
            status = 1;
        }
        break;
    case KeyCommand::PlayA:
        PushButtonA->click();
        break;
    case KeyCommand::PlayB:
        PushButtonB->click();
        break;
    case KeyCommand::PlayX:
        PushButtonX->click();
        break;
    case KeyCommand::Reset:
        PushButtonR->click();
        break;
    case KeyCommand::Clear:
        PushButtonC->click();
        break;
    case KeyCommand::VoteA:
    case KeyCommand::VoteB: {
        if (!files || voted)
            break;
        const bool forA = keyCommand(key) == KeyCommand::VoteA;
        (forA ? BevelButton2 : BevelButton1)->setEnabled(false);
        (forA ? BevelButton1 : BevelButton2)->setValue(true);
        // Pressing the button from code must not make this a second vote,
        // whether or not the button reports it as its own action.
        if (!voted)
            vote(forA ? 1 : 2);
        break;
    }
    case KeyCommand::None:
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
        KeyDown(key);
    // The window has acted on this key: the focused control must not also
    // take it (a space would press the focused button a second time).
    return true;
}
