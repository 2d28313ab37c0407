// The main window's menu commands.
#include "app/aboutfenster.h"
#include "app/windows.h"
#include "window/fenster1.h"

// Closes the program, not just the window: nothing can run without it.
bool Fenster1::_AblageSchliessen_Action() {
    Close();
    return true;
}

bool Fenster1::_AblageUeber_Action() {
    if (auto* about = Windows::Lookup<AboutFenster>(Windows::kAboutFenster)) {
        about->show();
        // Chosen again while it is open behind the main window, the command
        // must still bring it where the listener can read and dismiss it.
        about->raise();
        about->activateWindow();
    }
    return true;
}

bool Fenster1::_AblageBeenden_Action() {
    Close();
    return true;
}
