#pragma once

#include <QPoint>
#include <QSize>

struct wl_display;
struct wl_proxy;

namespace wayland {

// A pointer of its own on the compositor's seat (wlroots' virtual-pointer
// protocol, which sway offers), on a connection of its own beside Qt's: it
// moves and clicks as a mouse on the desktop would, and what it does reaches
// the clients through the compositor. Each call returns once the compositor
// has taken it.
class VirtualPointer {
public:
    VirtualPointer(); // connects to $WAYLAND_DISPLAY
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool isValid() const { return pointer_ != nullptr; }

    // To a point of the output, which is `extent` pixels large.
    bool moveTo(QPoint at, QSize extent);
    bool press();
    bool release();

private:
    bool button(bool pressed);
    bool commit();

    wl_display* display_ = nullptr;
    wl_proxy* seat_ = nullptr;
    wl_proxy* manager_ = nullptr;
    wl_proxy* pointer_ = nullptr;
    unsigned time_ = 0;
};

} // namespace wayland
