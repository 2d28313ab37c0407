#pragma once

#include <QString>

class QWidget;

// Each window class of the program is reached by its name: the open window of
// that class, or a new one when none is open.
namespace Windows {

inline constexpr const char* kFenster1 = "Fenster1.Fenster1";
inline constexpr const char* kAboutFenster = "AboutFenster.AboutFenster";

// Null for a name the program does not know.
QWidget* Lookup(const QString& name);

template <class W> W* Lookup(const char* name) {
    return static_cast<W*>(Lookup(QString::fromLatin1(name)));
}

// A window whose close box was used is gone for the lookup, even before Qt
// has deleted it.
void MarkClosed(QWidget* window);

// Deletes the windows the lookup made, at the end of the run.
void Release();

} // namespace Windows
