#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// How a drop of files fills the two slots A and B, as a pure decision: the
// window opens the files when the plan asks and applies the outcome.
namespace core {

// Every multi-line text of the program ends its lines with one carriage return.
inline constexpr QChar kLineBreak = u'\r';

// What the message label asks for while no pair is loaded: its text when the
// window opens, and again after Clear.
QString dropPrompt();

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

// A file name as the file system's bytes, made readable: UTF-8 as it is;
// anything else is taken for Latin-1, the most common older encoding, with
// the bytes that are control codes there shown as replacement characters.
QString readableName(const QByteArray& bytes);

// The line for a file of slot 1 (A) or 2 (B) that cannot be opened.
QString notValidLine(int slot, const QString& name);

// opens(i) opens item i as a movie and tells whether that worked. It is called
// in item order, once for each item that is tried for a slot, and never for
// an item after the surplus one.
DropPlan planDrop(const DropSlots& before, const std::vector<DropItem>& items,
                  const std::function<bool(int)>& opens);

} // namespace core
