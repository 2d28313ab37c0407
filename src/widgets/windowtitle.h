#pragma once

class QWidget;

// Gives a top-level window no title at all. Qt puts the application's name
// on a window whose title is empty, on X11 and on Wayland alike; this puts
// the empty title onto the native window after Qt has set its own: on X11
// at once (_NET_WM_NAME and WM_NAME), on Wayland on the toplevel each time
// the compositor shows the window (Qt makes the toplevel anew at each show).
// Call it whenever the window is shown: Qt writes the name again whenever it
// makes the native window anew. Elsewhere only Qt's own title is cleared.
void ShowNoTitle(QWidget* window);
