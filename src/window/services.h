#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace media {
class Engine;
}

// What the main window asks of the world outside the test. A window made
// without services gets the real ones; tests give their own.
struct Services {
    std::function<double()> random;        // uniform on [0, 1)
    std::function<void()> beep;            // the system beep
    std::function<bool()> restartQuestion; // "Do you want to resart?"; true for "Yes"
    std::function<void(int)> quit;         // ends the program with an exit code
    // Opens the dropped files and plays them; asked for only once there is
    // something to open, so that the window paints without it.
    std::function<media::Engine&()> engine; // empty: media::defaultEngine
};

// services with every empty seam filled by the real one; the restart
// question is asked on window.
Services WithRealServices(Services services, QWidget* window);
