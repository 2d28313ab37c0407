#pragma once

#include <QString>
#include <cstdint>

// The decisions of the listening test, as pure functions: a snapshot of the
// test state goes in, a plan comes out, and the window applies the plan to
// its controls. Nothing here touches a widget, a file or the sound.
namespace core {

// What the decisions read of the window: its test state, the two counts
// (the values of the score bars) and the "auto Reset" box.
struct TestState {
    int32_t status = 0;
    int32_t xvalue = 0;
    bool voted = false;
    bool files = false;
    bool guess = false;
    int correct = 0;
    int wrong = 0;
    bool autoReset = true;
};

// A bar standing at this count makes the next trial start a fresh score when
// "auto Reset" is ticked. A fixed number, not the bars' maximum.
inline constexpr int kFullScore = 20;

// --- judging a vote -----------------------------------------------------------

enum class Outcome { Correct, False, Guessed };

struct VotePlan {
    Outcome outcome = Outcome::False;
    int32_t status = 2;        // the smiley that answers the vote
    bool raiseCorrect = false; // one more on the correct bar, else on the false bar
    bool disableBoth = false;  // both vote buttons go out of play
    bool beep = false;
    QString errorText; // replaces ErrorText when not empty
};

// Judges answer (1 = A, 2 = B) for the trial in state. The callers make sure
// a trial is open and not yet judged.
VotePlan judgeVote(const TestState& state, int32_t answer);

// A click on a vote button: whether the other button goes out of play, and
// whether the click casts the vote (once per trial, only while pressed).
struct VoteClickPlan {
    bool disableOther = false;
    bool castVote = false;
};
VoteClickPlan planVoteClick(const TestState& state, bool pressed);

// --- a play request -----------------------------------------------------------

struct PlayPlan {
    bool newTrial = false;   // newx first: the last trial was judged
    bool resetScore = false; // then ResetStats: a bar stood at 20 with "auto Reset" ticked
    bool clearGuess = false; // X was asked for: it has been heard
};

// A press of "Play A" (1), "Play B" (2) or "Play X" (3).
PlayPlan planPlay(const TestState& state, int32_t sound);

// Which movie the player is given for a request once the trial is open:
// 1 for A, 2 for B, 0 to keep the movie it has (no X drawn yet, or an
// unknown sound number).
int32_t movieFor(int32_t sound, int32_t xvalue);

// Whether a request looks at slot (1 A, 2 B) for a file changed on disk
// before it plays: the slot it plays, and for X both, so that a refusal
// never tells which one X is.
bool checksSlot(int32_t sound, int32_t xvalue, int32_t slot);

// --- a key ----------------------------------------------------------------------

enum class KeyAction {
    None,
    StopPlayer,  // space while status reads 1
    StartPlayer, // space otherwise
    ClickPlayA,
    ClickPlayB,
    ClickPlayX,
    ClickReset,
    ClickClear,
    Vote, // press the vote button of `answer`, put the other out of play, vote
};

struct KeyPlan {
    KeyAction action = KeyAction::None;
    int32_t status = 0; // the new status for StopPlayer and StartPlayer
    int32_t answer = 0; // for Vote: 1 = A, 2 = B
};

// key as the window sees it: one character, the arrows as codes 28 and 29.
KeyPlan planKey(const TestState& state, const QString& key);

} // namespace core
