/*
 * Blanks the title of a top-level window at the level of the window system, beneath Qt.
 * ShowNoTitle first clears Qt's title, then picks the X11 or Wayland path by the name of the
 * running platform plugin, since one build may hold both. The X11 path overwrites the window's
 * properties once per call. The Wayland path blanks the toplevel now and leaves an event filter on
 * the window, which repeats that at later exposes.
 */
#include "widgets/windowtitle.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef SONIVARA_HAVE_WAYLAND
#include <QEvent>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <xdg-shell-client-protocol.h>
#endif

#ifdef SONIVARA_HAVE_XCB
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace {

#ifdef SONIVARA_HAVE_XCB
// Asks the server for the number behind name and waits for the answer. The 0 means "create it if
// it does not exist", so XCB_ATOM_NONE comes back only when the request fails. The reply belongs
// to the caller and is freed here.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
}

void clearX11Title(QWidget* window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    // winId() makes the native window if there is none yet, so there is an id to write to.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    // xcb queues requests, and without the flush the change could wait in the buffer.
    xcb_flush(c);
}
#endif

#ifdef SONIVARA_HAVE_WAYLAND
// Qt hands out the toplevel only through its platform interface, and makes it
// anew at every show; it is there once the compositor exposes the window,
// before the window's first frame.
class WaylandNoTitle : public QObject {
public:
    static constexpr const char* kName = "sonivara-no-title";

    // The window is the parent, so the filter is deleted with it.
    explicit WaylandNoTitle(QWindow* window) : QObject(window) {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

    static void clear(QWindow* window) {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        if (!native)
            return;
        // There is no toplevel while the window is not shown; the filter then does the work at the
        // next expose.
        if (auto* toplevel = static_cast<xdg_toplevel*>(
                native->nativeResourceForWindow(QByteArrayLiteral("xdg_toplevel"), window)))
            xdg_toplevel_set_title(toplevel, "");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose)
            if (auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed())
                clear(window);
        // The event is only observed: returning true would keep the expose from the window.
        return false;
    }
};

void clearWaylandTitle(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    // The object name marks a window that already has its filter, so repeated calls do not stack
    // up more.
    if (!handle->findChild<QObject*>(QLatin1String(WaylandNoTitle::kName), Qt::FindDirectChildrenOnly))
        new WaylandNoTitle(handle);
    // Shown already (a title set while it shows): the toplevel is there now.
    WaylandNoTitle::clear(handle);
}
#endif

} // namespace

void ShowNoTitle(QWidget* window) {
    window->setWindowTitle(QString());
#ifdef SONIVARA_HAVE_XCB
    if (window->isWindow() && QGuiApplication::platformName() == QLatin1String("xcb"))
        clearX11Title(window);
#endif
#ifdef SONIVARA_HAVE_WAYLAND
    if (window->isWindow() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        clearWaylandTitle(window);
#endif
}
