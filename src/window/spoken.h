#pragma once

#include <QString>
#include <cstdint>

// What a screen reader says about the score: the words are chosen here, the
// window only shows them as accessible names and announcements.
namespace spoken {

// The name of the smiley for the face it shows for this status; empty for a
// status that shows no face.
QString SmileyName(int32_t status);

// The name of a counter: "correct answers: 3", "false answers: 1".
QString CountName(bool correct, const QString& count);

// What is said once a vote has been judged: the outcome, then the score.
QString VoteAnnouncement(int32_t status, int correct, int wrong);

} // namespace spoken
