/*
 * Turns snapshots of the test state into plans for votes, play requests and keys, keeping nothing
 * between calls. Two flags steer a trial: guess stands until a play of X asks for it to be
 * cleared, and voted blocks a second vote and makes the next play request open a new trial.
 */
#include "core/trial.h"

#include "core/keycommand.h"

namespace core {

VotePlan judgeVote(const TestState& state, int32_t answer) {
    VotePlan plan;
    if (state.guess) {
        // X was not heard in this trial: the answer is not even compared.
        plan.outcome = Outcome::Guessed;
        // raiseCorrect keeps its default of false, so a guess also counts on the false bar.
        plan.status = 3;
        plan.disableBoth = true;
        plan.beep = true;
        plan.errorText = QStringLiteral("Don't guess!");
    } else if (answer == state.xvalue) {
        plan.outcome = Outcome::Correct;
        plan.status = 1;
        plan.raiseCorrect = true;
    } else {
        plan.outcome = Outcome::False;
        plan.status = 2;
    }
    return plan;
}

VoteClickPlan planVoteClick(const TestState& state, bool pressed) {
    if (!state.files)
        return {};
    // After the vote, a click still takes the other button out of play but casts nothing.
    return {true, pressed && !state.voted};
}

PlayPlan planPlay(const TestState& state, int32_t sound) {
    PlayPlan plan;
    plan.newTrial = state.voted;
    // Needs a judged trial, so the vote that brings a bar to 20 leaves the score standing until
    // the next play request.
    plan.resetScore =
        state.voted && state.autoReset && (state.correct == kFullScore || state.wrong == kFullScore);
    plan.clearGuess = sound == 3;
    return plan;
}

int32_t movieFor(int32_t sound, int32_t xvalue) {
    const int32_t n = sound == 3 ? xvalue : sound;
    return n == 1 || n == 2 ? n : 0;
}

bool checksSlot(int32_t sound, int32_t xvalue, int32_t slot) {
    // With xvalue 2, sound 3 checks slots 1 and 2 alike, while sound 1 checks slot 1 only.
    return sound == 3 || movieFor(sound, xvalue) == slot;
}

KeyPlan planKey(const TestState& state, const QString& key) {
    switch (keyCommand(key)) {
    case KeyCommand::PlayStop:
        // Decided on status alone: after a stop by the bar or the end of the
        // movie it still reads 1, and the first press only resets it.
        if (state.status == 1)
            return {KeyAction::StopPlayer, 0, 0};
        return {KeyAction::StartPlayer, 1, 0};
    case KeyCommand::PlayA:
        return {KeyAction::ClickPlayA, state.status, 0};
    case KeyCommand::PlayB:
        return {KeyAction::ClickPlayB, state.status, 0};
    case KeyCommand::PlayX:
        return {KeyAction::ClickPlayX, state.status, 0};
    case KeyCommand::Reset:
        return {KeyAction::ClickReset, state.status, 0};
    case KeyCommand::Clear:
        return {KeyAction::ClickClear, state.status, 0};
    case KeyCommand::VoteA:
    case KeyCommand::VoteB:
        // The arrows obey the same two conditions as a pressed button in planVoteClick.
        if (!state.files || state.voted)
            return {KeyAction::None, state.status, 0};
        return {KeyAction::Vote, state.status, keyCommand(key) == KeyCommand::VoteA ? 1 : 2};
    case KeyCommand::None:
        break;
    }
    return {KeyAction::None, state.status, 0};
}

} // namespace core
