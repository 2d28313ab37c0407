/*
 * Turns a key press into a command in two steps: keyText gives the left and right arrow keys a
 * one-character text, and keyCommand looks that character up, so both must use the same two
 * constants.
 */
#include "core/keycommand.h"

#include <Qt>

namespace {
constexpr char16_t kLeftArrow = 28;
constexpr char16_t kRightArrow = 29;
} // namespace

KeyCommand keyCommand(const QString& key) {
    // Empty or longer text names no command; the check also keeps at(0) in range.
    if (key.size() != 1)
        return KeyCommand::None;
    switch (key.at(0).toLower().unicode()) {
    case u' ':
        return KeyCommand::PlayStop;
    case u'a':
        return KeyCommand::PlayA;
    case u'b':
        return KeyCommand::PlayB;
    case u'x':
        return KeyCommand::PlayX;
    case u'r':
        return KeyCommand::Reset;
    case u'c':
        return KeyCommand::Clear;
    case u'<':
    case kLeftArrow:
        return KeyCommand::VoteA;
    case u'>':
    case kRightArrow:
        return KeyCommand::VoteB;
    default:
        return KeyCommand::None;
    }
}

QString keyText(int qtKey, const QString& typed) {
    switch (qtKey) {
    case Qt::Key_Left:
        return QString(QChar(kLeftArrow));
    case Qt::Key_Right:
        return QString(QChar(kRightArrow));
    default:
        return typed;
    }
}
