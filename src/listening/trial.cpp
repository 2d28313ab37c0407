// The trial cycle: drawing X, judging a vote, the two vote buttons.
#include "core/trial.h"

#include "core/draw.h"
#include "widgets/controls.h"
#include "window/fenster1.h"
#include "window/movieplayer.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>

namespace {

// A count lives in its bar; the label shows what the bar holds. The bar keeps
// values above its maximum out, so a count stops at 20.
void raiseCount(QProgressBar* bar, Label* label) {
    bar->setValue(bar->value() + 1);
    label->setText(QString::number(bar->value()));
}

} // namespace

core::TestState Fenster1::State() const {
    core::TestState s;
    s.status = status;
    s.xvalue = xvalue;
    s.voted = voted;
    s.files = files;
    s.guess = guess;
    s.correct = ProgressBar1->value();
    s.wrong = ProgressBar2->value();
    s.autoReset = CheckBox1->isChecked();
    return s;
}

void Fenster1::newx() {
    voted = false;
    guess = true;
    xvalue = drawX(xvalue, services_.random());
    MoviePlayer1->stop();
    BevelButton1->setValue(false);
    BevelButton1->setEnabled(true);
    BevelButton2->setValue(false);
    BevelButton2->setEnabled(true);
    status = 0;
    RefreshSmiley();
}

void Fenster1::vote(int32_t answer) {
    MoviePlayer1->stop();
    const core::VotePlan plan = core::judgeVote(State(), answer);
    status = plan.status;
    if (plan.disableBoth) {
        BevelButton1->setEnabled(false);
        BevelButton2->setEnabled(false);
    }
    if (plan.raiseCorrect)
        raiseCount(ProgressBar1, Yes);
    else
        raiseCount(ProgressBar2, No);
    if (plan.beep)
        services_.beep();
    if (!plan.errorText.isEmpty()) {
        ErrorText = plan.errorText;
        StaticText1->setText(NameText + ErrorText);
    }
    voted = true;
    guess = false;
    PushButtonA->setDefault(false);
    PushButtonB->setDefault(false);
    PushButtonX->setDefault(false);
    RefreshSmiley();
    AnnounceVote();
}

// A click on a vote button: the other one goes out of play, and a pressed
// button votes once per trial.
void Fenster1::BevelButton1_Action() {
    const core::VoteClickPlan plan = core::planVoteClick(State(), BevelButton1->value());
    if (plan.disableOther)
        BevelButton2->setEnabled(false);
    if (plan.castVote)
        vote(1);
}

void Fenster1::BevelButton2_Action() {
    const core::VoteClickPlan plan = core::planVoteClick(State(), BevelButton2->value());
    if (plan.disableOther)
        BevelButton1->setEnabled(false);
    if (plan.castVote)
        vote(2);
}
