/*
 * Drives a pointer on the compositor through libwayland's generic proxy calls, with the protocol's
 * tables written out by hand. The constructor binds the seat and the manager from the registry and
 * creates the pointer from them. Each movement or button change is then sent as a request, closed
 * by a frame and followed by a round trip. If any step of the setup fails, pointer_ stays null and
 * the calls return false.
 */
#include "virtualpointer.h"

#include <cstring>
#include <wayland-client.h>

namespace {

// The protocol as the compositor knows it, requests only (it sends no events):
// the manager makes a pointer for a seat; the pointer moves, presses and
// releases buttons, and a frame ends each group of them.
extern const wl_interface pointerInterface;
// One null for each argument that is not an object; the longest signature, "uuuuu", needs all
// five.
const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* createTypes[] = {&wl_seat_interface, &pointerInterface};
const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
    {"destroy", "", noTypes},
};
const wl_interface managerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, managerRequests, 0, nullptr};
const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},   {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},   {"axis", "uuf", noTypes},
    {"frame", "", noTypes},       {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes}, {"axis_discrete", "uufi", noTypes},
    {"destroy", "", noTypes},
};
const wl_interface pointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, nullptr};

// Request numbers are positions in the tables above, so the order there matters: "frame" is entry
// 4 of pointerRequests. The manager and the pointer count separately, which is why two names share
// the value 1.
enum : uint32_t {
    kCreate = 0,
    kManagerDestroy = 1,
    kMotionAbsolute = 1,
    kButton = 2,
    kFrame = 4,
    kPointerDestroy = 8,
    kLeftButton = 0x110, // BTN_LEFT of linux/input-event-codes.h
};

struct Globals {
    wl_proxy* seat = nullptr;
    wl_proxy* manager = nullptr;
};

// Called for each global during the constructor's first round trip; the first seat and the first
// manager are kept and later ones ignored.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        g->seat = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!g->manager && std::strcmp(interface, managerInterface.name) == 0)
        g->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
}
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemoved};

} // namespace

namespace wayland {

VirtualPointer::VirtualPointer() {
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return;
    Globals g;
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &registryListener, &g);
    // The globals are announced within this round trip, so g is filled when it returns; the
    // registry goes before g leaves scope.
    wl_display_roundtrip(display_);
    wl_registry_destroy(registry);
    seat_ = g.seat;
    manager_ = g.manager;
    if (!seat_ || !manager_)
        return;
    // The null stands in the place of the new object's id, which libwayland fills in.
    pointer_ = wl_proxy_marshal_flags(manager_, kCreate, &pointerInterface, 1, 0, seat_, nullptr);
    if (wl_display_roundtrip(display_) < 0)
        pointer_ = nullptr;
}

VirtualPointer::~VirtualPointer() {
    if (pointer_)
        wl_proxy_marshal_flags(pointer_, kPointerDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (manager_)
        wl_proxy_marshal_flags(manager_, kManagerDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    // The seat was bound at version 1, which has no release request, so only the client's side is
    // freed.
    if (seat_)
        wl_proxy_destroy(seat_);
    if (display_) {
        // Lets the compositor handle the destroy requests before the connection closes.
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
}

bool VirtualPointer::moveTo(QPoint at, QSize extent) {
    if (!pointer_)
        return false;
    // The position is sent together with the extent it is measured against: 480 of 1920 is a
    // quarter of the width. Coordinates must not be negative, as they are sent unsigned. Motions
    // and buttons share time_, so timestamps rise 10, 20, 30 in the order of the calls.
    wl_proxy_marshal_flags(pointer_, kMotionAbsolute, nullptr, 1, 0, time_ += 10, uint32_t(at.x()),
                           uint32_t(at.y()), uint32_t(extent.width()), uint32_t(extent.height()));
    return commit();
}

bool VirtualPointer::press() {
    return button(true);
}
bool VirtualPointer::release() {
    return button(false);
}

bool VirtualPointer::button(bool pressed) {
    if (!pointer_)
        return false;
    wl_proxy_marshal_flags(pointer_, kButton, nullptr, 1, 0, time_ += 10, uint32_t(kLeftButton),
                           uint32_t(pressed ? 1 : 0));
    return commit();
}

bool VirtualPointer::commit() {
    wl_proxy_marshal_flags(pointer_, kFrame, nullptr, 1, 0);
    // A negative result means the connection has failed, which the caller sees as false.
    return wl_display_roundtrip(display_) >= 0;
}

} // namespace wayland
