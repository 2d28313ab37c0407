/*
 * Turns a vote's status and the two counts into the English phrases for a screen reader, with the
 * announcement built from the same names as the smiley and the counters.
 */
#include "window/spoken.h"

namespace spoken {

QString SmileyName(int32_t status) {
    switch (status) {
    case 0:
        return QStringLiteral("no answer yet");
    case 1:
        return QStringLiteral("correct");
    case 2:
        return QStringLiteral("false");
    case 3:
        return QStringLiteral("don't guess");
    default:
        return QString();
    }
}

QString CountName(bool correct, const QString& count) {
    return (correct ? QStringLiteral("correct answers: ") : QStringLiteral("false answers: ")) + count;
}

QString VoteAnnouncement(int32_t status, int correct, int wrong) {
    // A guess is answered on screen by "Don't guess!"; the listener hears the same words.
    const QString outcome =
        status == 3 ? QStringLiteral("Don't guess!") : SmileyName(status) + QLatin1Char('.');
    // Status 1 with counts 3 and 1 gives "correct. correct answers: 3, false answers: 1".
    return QStringLiteral("%1 %2, %3")
        .arg(outcome, CountName(true, QString::number(correct)), CountName(false, QString::number(wrong)));
}

} // namespace spoken
