#include "core/drop.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace core {

namespace {
// What a file line starts with, before the name.
const QString kTagA = QStringLiteral("A = ");
const QString kTagB = QStringLiteral("B = ");

// A lone surrogate stands for a byte of a file name that is no text of its
// own: U+DC00 plus the byte, as Python's file names keep such bytes.
QChar escapedByte(unsigned char byte) {
    return QChar(char16_t(0xDC00 + byte));
}

// The length of the UTF-8 sequence at bytes[i] and the code point it
// encodes; 0 when it is not valid UTF-8 (cut short, overlong, a surrogate or
// beyond U+10FFFF).
int utf8Sequence(const QByteArray& bytes, qsizetype i, char32_t& code) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    int length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        // least is the smallest code point that needs this length: C0 80 decodes to 0, below 0x80,
        // and is refused as overlong.
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        // Each further byte adds six bits: C3 A9 starts as 0x03, becomes 0xC0 when shifted, and
        // 0xE9 with the 0x29 of the second byte.
        code = (code << 6) | (at(i + k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString dropPrompt() {
    return QStringLiteral("Drag two audiofiles here:") + kLineBreak;
}

QString dropAreaHelp(int shiftedSlot, qint64 samples, int rate) {
    QString help = QStringLiteral("Drag area:") + kLineBreak + QStringLiteral("drag files to compare here");
    if ((shiftedSlot != 1 && shiftedSlot != 2) || samples <= 0 || rate <= 0)
        return help;
    const QLocale english(QLocale::English);
    const QChar moved = shiftedSlot == 1 ? u'A' : u'B', other = shiftedSlot == 1 ? u'B' : u'A';
    return help + kLineBreak +
           QStringLiteral("%1 plays from %2 ms (%3 samples), to line up with %4")
               .arg(moved)
               .arg(english.toString(1000.0 * double(samples) / rate, 'f', 1), english.toString(samples),
                    QString(other));
}

DropStart planDropStart(bool firstCarriesFile, bool files) {
    if (!firstCarriesFile)
        return DropStart::Ignore;
    return files ? DropStart::AskRestart : DropStart::Load;
}

QString fileNameText(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t code = 0;
        const int length = utf8Sequence(bytes, i, code);
        if (length == 0 || code < 0x20 || code == 0x7F) {
            // Only one byte is given up, and decoding starts afresh at the next: 61 FF 62 becomes
            // "a", U+DCFF, "b".
            name += escapedByte(static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        name += QString::fromUcs4(&code, 1);
        i += length;
    }
    return name;
}

std::optional<std::pair<qsizetype, qsizetype>> differingPart(const QString& line, const QStringList& lines) {
    const bool onA = line.startsWith(kTagA);
    if (!onA && !line.startsWith(kTagB))
        return std::nullopt;
    const QString& partnerTag = onA ? kTagB : kTagA;
    const auto partner = std::find_if(lines.begin(), lines.end(),
                                      [&](const QString& other) { return other.startsWith(partnerTag); });
    if (partner == lines.end())
        return std::nullopt;
    // Both tags have the same length, so the size of kTagA serves for a B line too.
    const QStringView name = QStringView(line).mid(kTagA.size());
    const QStringView other = QStringView(*partner).mid(partnerTag.size());
    if (name == other)
        return std::nullopt;
    const qsizetype shorter = std::min(name.size(), other.size());
    qsizetype same = 0;
    while (same < shorter && name[same] == other[same])
        ++same;
    qsizetype sameAtEnd = 0;
    // The common end may not reach back into the common start: for "aa" against "aaa" same is 2
    // and nothing is left to compare, so the range is empty on the shorter line and [6, 7) on the
    // longer.
    while (sameAtEnd < shorter - same &&
           name[name.size() - 1 - sameAtEnd] == other[other.size() - 1 - sameAtEnd])
        ++sameAtEnd;
    // For take1.wav against take2.wav same and sameAtEnd are both 4, so the 13 characters of "A =
    // take1.wav" give [8, 9).
    qsizetype first = kTagA.size() + same;
    qsizetype last = line.size() - sameAtEnd;
    // A difference inside a character (an accent, half of a surrogate pair)
    // keeps the whole character.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    characters.setPosition(first);
    if (!characters.isAtBoundary())
        first = characters.toPreviousBoundary();
    characters.setPosition(last);
    if (!characters.isAtBoundary())
        last = characters.toNextBoundary();
    return std::pair{first, std::max(first, last)};
}

QString notValidLine(int slot, const QString& name) {
    const QString tryAgain = kLineBreak + QStringLiteral("please try again");
    // No quotation marks for B, unlike the line for A.
    return slot == 1 ? QStringLiteral("file '") + name + QStringLiteral("' not valid!") + tryAgain
                     : QStringLiteral("file ") + name + QStringLiteral(" not valid!") + tryAgain;
}

DropPlan planDrop(const DropSlots& before, const std::vector<DropItem>& items,
                  const std::function<bool(int)>& opens) {
    DropPlan plan;
    plan.nameA = before.nameA;
    plan.nameText = before.nameText;
    bool haveA = before.haveA;
    bool haveB = before.haveB;
    const auto complain = [&plan](const QString& line) {
        ++plan.beeps;
        plan.errorText = line;
    };
    for (int i = 0; i < int(items.size()); ++i) {
        const DropItem& item = items[size_t(i)];
        if (!item.carriesFile)
            continue;
        // A file that fails leaves its slot open, and the next item is tried for the same one:
        // with both slots empty, a bad file followed by two good ones of different names gives
        // fileA 1, fileB 2 and one beep.
        if (!haveA) {
            if (!opens(i)) {
                complain(notValidLine(1, item.name));
                continue;
            }
            haveA = true;
            plan.fileA = i;
            plan.nameA = item.name;
            // A starts the file lines anew, while B adds its line to those already there, which
            // may come from an earlier drop.
            plan.nameText = kTagA + item.name + kLineBreak;
        } else if (!haveB) {
            if (!opens(i)) {
                complain(notValidLine(2, item.name));
                continue;
            }
            haveB = true;
            plan.fileB = i;
            plan.nameB = item.name;
            plan.nameText += kTagB + item.name + kLineBreak;
            plan.pairComplete = true;
            // The pair still counts as complete; equal names only bring a warning.
            if (plan.nameB == plan.nameA)
                complain(QStringLiteral("files have identical names!") + kLineBreak);
        } else {
            // One beep covers all surplus files, and this message replaces any earlier one.
            complain(QStringLiteral("only the first two audio files were taken"));
            break;
        }
    }
    return plan;
}

} // namespace core
