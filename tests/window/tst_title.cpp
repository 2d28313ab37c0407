// What the window manager is told the windows are called. Run on a real X
// server (Xvfb): Qt puts the application's name on a window without a title.
#include "app/aboutfenster.h"
#include "app/identity.h"
#include "app/windows.h"
#include "window/fenster1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* connection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// A property of the window as the X server holds it; null when it is not set.
QByteArray x11Property(QWidget* w, const char* name) {
    xcb_connection_t* c = connection();
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!a)
        return {};
    const xcb_atom_t atom = a->atom;
    std::free(a);
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(w->winId()), atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    if (!r)
        return {};
    QByteArray value;
    if (r->type != XCB_ATOM_NONE)
        value =
            QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    else
        value = QByteArray(); // not set
    std::free(r);
    return value;
}

} // namespace

class TestTitle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection())
            QSKIP("needs an X server (the test runs under xvfb-run)");
    }

    // The main window is named, and the way of reading it sees the name.
    void mainWindowIsNamed() {
        Services quiet;
        quiet.quit = [](int) {};
        Fenster1 w(quiet);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(x11Property(&w, "_NET_WM_NAME"), QByteArray("Sonivara"));
    }

    // The about window has no title: not in Qt, and not on the native window,
    // also when it is shown a second time.
    void aboutWindowHasNone() {
        auto* about = Windows::Lookup<AboutFenster>(Windows::kAboutFenster);
        QVERIFY(about);
        for (int shown = 0; shown < 2; ++shown) {
            about->show();
            QVERIFY(QTest::qWaitForWindowExposed(about));
            QVERIFY(about->windowTitle().isEmpty());
            QVERIFY(about->windowHandle()->title().isEmpty());
            QCOMPARE(x11Property(about, "_NET_WM_NAME"), QByteArray(""));
            QCOMPARE(x11Property(about, "WM_NAME"), QByteArray(""));
            about->hide();
        }
        Windows::Release();
    }

    // The restart question has no title either, on the native window too.
    void restartQuestionHasNone() {
        identity::Apply();
        Services quiet;
        quiet.quit = [](int) {};
        Fenster1 w(quiet);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QByteArrayList titles{"never shown"};
        QTimer::singleShot(0, this, [&titles] {
            QMessageBox* box = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible())
                    box = b;
            if (!box)
                return;
            if (QTest::qWaitForWindowExposed(box))
                titles = {box->windowHandle()->title().toUtf8(), x11Property(box, "_NET_WM_NAME"),
                          x11Property(box, "WM_NAME")};
            box->reject();
        });
        WithRealServices({}, &w).restartQuestion();
        QCOMPARE(titles, (QByteArrayList{"", "", ""}));
    }
};

QTEST_MAIN(TestTitle)
#include "tst_title.moc"
