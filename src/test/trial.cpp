// The trial cycle: drawing X, judging a vote, the two vote buttons.
#include "media/movieplayer.h"
#include "test/draw.h"
#include "window/controls.h"
#include "window/fenster1.h"

#include <QProgressBar>
#include <QPushButton>

namespace {

// A count lives in its bar; the label shows what the bar holds. The bar keeps
// values above its maximum out, so a count stops at 20.
void raiseCount(QProgressBar* bar, Label* label) {
    bar->setValue(bar->value() + 1);
    label->setText(QString::number(bar->value()));
}

void voteButtonClicked(Fenster1& w, BevelButton* clicked, BevelButton* other, int32_t answer) {
    if (!w.files)
        return;
    other->setEnabled(false);
    if (clicked->value() && !w.voted)
        w.vote(answer);
}

} // namespace

void Fenster1::newx() {
    voted = false;
    guess = true;
    xvalue = drawX(xvalue, Random());
    MoviePlayer1->stop();
    BevelButton1->setValue(false);
    BevelButton1->setEnabled(true);
    BevelButton2->setValue(false);
    BevelButton2->setEnabled(true);
    status = 0;
    // A refresh paints at once: a play that follows sets status to 1, and a
    // deferred paint would show the "correct" face for a trial not yet judged.
    CanvasSmiley->repaint();
}

void Fenster1::vote(int32_t answer) {
    MoviePlayer1->stop();
    if (guess) {
        status = 3;
        BevelButton1->setEnabled(false);
        BevelButton2->setEnabled(false);
        raiseCount(ProgressBar2, No);
        Beep();
        ErrorText = QStringLiteral("Don't guess!");
        StaticText1->setText(NameText + ErrorText);
    } else if (answer == xvalue) {
        status = 1;
        raiseCount(ProgressBar1, Yes);
    } else {
        status = 2;
        raiseCount(ProgressBar2, No);
    }
    voted = true;
    guess = false;
    PushButtonA->setDefault(false);
    PushButtonB->setDefault(false);
    PushButtonX->setDefault(false);
    CanvasSmiley->repaint();
    AnnounceVote();
}

// A click on a vote button: the other one goes out of play, and a pressed
// button votes once per trial.
void Fenster1::BevelButton1_Action() {
    voteButtonClicked(*this, BevelButton1, BevelButton2, 1);
}

void Fenster1::BevelButton2_Action() {
    voteButtonClicked(*this, BevelButton2, BevelButton1, 2);
}
