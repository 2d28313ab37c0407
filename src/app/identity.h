#pragma once

#include <QIcon>

// How the running program names itself to the desktop: the name in window
// and dialog titles, the desktop entry its windows belong to (so the shell
// ties them to the menu item), the class its X windows carry, and its icon.
namespace identity {

inline constexpr const char* kDesktopId = "org.sonivara.Sonivara";

// Call once the application object exists and before the first window is
// created: Qt reads the names when it makes a window's native handle.
void Apply();

// The theme icons rendered for the desktop, found like the pictures: beside
// the executable in the build tree, or installed relative to it. Without
// them, the about window's picture.
QIcon ProgramIcon();

} // namespace identity
