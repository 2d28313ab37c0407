#include "app/enginestart.h"

#include "media/api.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace enginestart {

namespace {

// Watches the whole application, as the window's own paint event may go to
// one of its controls first.
class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(QWidget* window) : QObject(qApp), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Paint || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != window_)
            return false;
        qApp->removeEventFilter(this);
        // After this paint and the flush that ends it.
        QTimer::singleShot(0, qApp, media::prepareEngine);
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

void AfterFirstPaint(QWidget* window) {
    if (!window)
        return;
    qApp->installEventFilter(new FirstPaintWatcher(window));
}

} // namespace enginestart
