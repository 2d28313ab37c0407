/*
 * Finds an open window by class name among Qt's top-level widgets, or builds it and remembers it
 * for deletion at the end of the run.
 */
#include "app/windows.h"

#include "app/aboutfenster.h"
#include "window/fenster1.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace Windows {

namespace {

const char* const kClosed = "sonivaraClosed";

QList<QPointer<QWidget>>& made() {
    static QList<QPointer<QWidget>> list;
    return list;
}

QWidget* construct(const QString& className) {
    if (className == u"Fenster1")
        return new Fenster1();
    if (className == u"AboutFenster")
        return new AboutFenster();
    return nullptr;
}

} // namespace

QWidget* Lookup(const QString& name) {
    // "Fenster1.Fenster1" gives "Fenster1"; a name without a full stop is taken whole.
    const QString className = name.section(u'.', -1);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (className == QLatin1String(w->metaObject()->className()) && !w->property(kClosed).toBool())
            return w;
    QWidget* w = construct(className);
    if (w)
        made().append(w);
    return w;
}

void MarkClosed(QWidget* window) {
    window->setProperty(kClosed, true);
}

void Release() {
    // A window deleted earlier has left a null QPointer here, and deleting null does nothing.
    for (const QPointer<QWidget>& w : std::as_const(made()))
        delete w.data();
    made().clear();
}

} // namespace Windows
