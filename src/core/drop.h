#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// How a drop of files fills the two slots A and B, as a pure decision: the
// window opens the files when the plan asks and applies the outcome.
namespace core {

// Every multi-line text of the program ends its lines with one carriage return.
inline constexpr QChar kLineBreak = u'\r';

// What the message label asks for while no pair is loaded: its text when the
// window opens, and again after Clear.
QString dropPrompt();

// The message label's help tag (its tool tip and accessible description):
// what the area is for and, where lining up moved one sound (slot 1 for A,
// 2 for B; 0 for none), from where that one plays, e.g. "B plays from
// 25.1 ms (1,105 samples), to line up with A". samples and rate are the
// moved file's own.
QString dropAreaHelp(int shiftedSlot = 0, qint64 samples = 0, int rate = 0);

// Whether a drop is looked at: a drag whose first item carries no file is
// ignored without a sign; over a complete pair the restart question comes
// first.
enum class DropStart { Ignore, AskRestart, Load };
DropStart planDropStart(bool firstCarriesFile, bool files);

// The slots as the drop finds them (after the restart question, if any).
struct DropSlots {
    bool haveA = false;
    bool haveB = false;
    QString nameA;    // compared with the name of the file that becomes B
    QString nameText; // the file lines so far
};

struct DropItem {
    QString name;            // the file name as the file system shows it
    bool carriesFile = true; // a later item without a file is skipped
};

struct DropPlan {
    int fileA = -1; // index of the item whose movie becomes A; -1: A unchanged
    int fileB = -1; // the same for B
    QString nameA;  // set with fileA
    QString nameB;  // set with fileB
    QString nameText;
    QString errorText;         // only the last problem of the drop
    int beeps = 0;             // one for each problem
    bool pairComplete = false; // B was loaded: the first trial starts
};

// A file name as text that keeps every byte of it, so that two names are
// equal exactly when the file system's are: UTF-8 as it is, except that each
// byte that is not part of valid UTF-8, and each control code (below 0x20,
// and 0x7F), becomes the lone surrogate U+DC00 plus the byte, the form
// Python gives such bytes. No real character stands for such a byte, and a
// name never brings a line break of its own into the program's texts.
QString fileNameText(const QByteArray& bytes);

// Where the name on a file line ("A = name", "B = name") differs from the
// name on the other file line among lines, as [first, last) of line, whole
// characters: the part that must stay in view when line is shortened. Nothing
// when line is no file line, has no partner, or the names are the same.
std::optional<std::pair<qsizetype, qsizetype>> differingPart(const QString& line, const QStringList& lines);

// The line for a file of slot 1 (A) or 2 (B) that cannot be opened.
QString notValidLine(int slot, const QString& name);

// opens(i) opens item i as a movie and tells whether that worked. It is called
// in item order, once for each item that is tried for a slot, and never for
// an item after the surplus one.
DropPlan planDrop(const DropSlots& before, const std::vector<DropItem>& items,
                  const std::function<bool(int)>& opens);

} // namespace core
