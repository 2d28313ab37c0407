#pragma once

class QWidget;

// Gives a top-level window no title at all. Qt puts the application's name
// on a window whose title is empty; on X11 this writes the empty title onto
// the native window (_NET_WM_NAME and WM_NAME) after Qt has set its own.
// Call it whenever the window is shown: Qt writes the name again whenever it
// makes the native window anew. Elsewhere only Qt's own title is cleared.
void ShowNoTitle(QWidget* window);
