// Playing A, B and X in the one movie player, the marks on the play buttons,
// and the time label and ruler that follow the player.
#include "core/timeformat.h"
#include "core/trial.h"
#include "media/api.h"
#include "widgets/controls.h"
#include "window/fenster1.h"
#include "window/movieplayer.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <vector>

void Fenster1::PlayFile(int32_t n) {
    const core::PlayPlan plan = core::planPlay(State(), n);
    if (plan.newTrial)
        newx();
    if (plan.resetScore)
        ResetStats();
    StaticText1->setText(NameText);
    // The mark goes on the button that was pressed, never on the sound behind X.
    ShowPos(n);
    MoviePlayer1->stop();
    if (plan.clearGuess)
        guess = false;
    // A file rewritten since the drop is opened again before it plays, off
    // the window's thread as a drop's files are: on a slow share that takes
    // seconds, and what the listener does meanwhile waits for it.
    std::vector<int32_t> changed;
    std::vector<QByteArray> paths;
    for (int32_t slot : {1, 2}) {
        const std::shared_ptr<media::Movie>& file = slot == 1 ? FileA : FileB;
        if (core::checksSlot(n, xvalue, slot) && file && file->changedOnDisk()) {
            changed.push_back(slot);
            paths.push_back(file->localPath());
        }
    }
    if (changed.empty()) {
        PlayLoaded(n);
        return;
    }
    // The new file may carry another codec delay: the pair is lined up
    // afresh there too, from both files' beginnings.
    opening_ = std::make_unique<Opening>(
        services_.engine(), std::move(paths), changed, media::Engine::Pair{FileA, FileB},
        [this, n, changed](Opening::Outcome outcome) {
            opening_.reset();
            unsetCursor();
            bool playable = true;
            for (size_t i = 0; i < changed.size(); ++i)
                playable = TakeReopened(changed[i], std::move(outcome.movies[i])) && playable;
            if (playable && outcome.pair.a && outcome.pair.b) {
                FileA = std::move(outcome.pair.a);
                FileB = std::move(outcome.pair.b);
                ShowLineUp();
                ScaleToPair();
            }
            if (playable)
                PlayLoaded(n);
            else
                status = 1;
            RunWaitingActs();
        });
    setCursor(Qt::BusyCursor);
}

void Fenster1::PlayLoaded(int32_t n) {
    // X is the one newx has just drawn.
    switch (core::movieFor(n, xvalue)) {
    case 1:
        MoviePlayer1->setMovie(FileA);
        break;
    case 2:
        MoviePlayer1->setMovie(FileB);
        break;
    default:
        break;
    }
    MoviePlayer1->setPosition(0);
    MoviePlayer1->play();
    status = 1;
}

void Fenster1::ShowPos(int32_t n) {
    QPushButton* chosen = n == 1 ? PushButtonA : n == 2 ? PushButtonB : n == 3 ? PushButtonX : nullptr;
    if (!chosen)
        return;
    // Clear the losers first so two marks are never set at once.
    for (QPushButton* b : {PushButtonA, PushButtonB, PushButtonX})
        if (b != chosen)
            b->setDefault(false);
    chosen->setDefault(true);
}

void Fenster1::PushButtonA_Action() {
    PlayFile(1);
}

void Fenster1::PushButtonB_Action() {
    PlayFile(2);
}

void Fenster1::PushButtonX_Action() {
    PlayFile(3);
}

void Fenster1::MoviePlayer1_Play() {
    if (!Timer1->isActive()) // a second start would only shift its phase
        Timer1->start();
}

void Fenster1::MoviePlayer1_Stop() {
    Timer1->stop();
    // A play to the end may have found a file's true length (a damaged
    // index states more than the stream holds): the bar spans it from now on.
    ScaleToPair();
}

void Fenster1::ScaleToPair() {
    // The bar spans the longer sound for A, B and X alike, so its thumb
    // cannot give X away.
    if (FileA && FileB)
        MoviePlayer1->setScale(std::max(FileA->duration(), FileB->duration()));
}

void Fenster1::Timer1_Action() {
    Zeit->setText(PlayTimeText(MoviePlayer1->position()));
}

void Fenster1::Resized() {
    // The ticks belong to the player: none while it is hidden.
    if (!MoviePlayer1->isHidden())
        DrawRulerTicks();
}
