#pragma once

#include <QString>

// What a key typed on the main window asks for. The order of the enumerators
// is the order in which the window tests the keys.
enum class KeyCommand {
    None,
    PlayStop, // space
    PlayA,    // "a"
    PlayB,    // "b"
    PlayX,    // "x"
    Reset,    // "r"
    Clear,    // "c"
    VoteA,    // "<" or the left arrow (code 28)
    VoteB,    // ">" or the right arrow (code 29)
};

// The command a key stands for. Letters act alike in either case, so Caps Lock
// or Shift do not silently disable the keyboard.
KeyCommand keyCommand(const QString& key);

// The key as the window's key handling sees it: the typed text, with the left
// and right arrow keys given as the characters 28 and 29. qtKey is a Qt::Key.
QString keyText(int qtKey, const QString& typed);
