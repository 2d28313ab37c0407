/*
 * Tells screen readers what the program's own widgets are. Once Install has registered the
 * factory, Qt asks it for an interface by class name, and the factory wraps score bars, announcers
 * and canvases in the fitting role. The widgets send the events themselves: a score bar when its
 * value changes, the announcer at each sentence.
 */
#include "window/accessible.h"

#include "widgets/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class ScoreBarAccessible : public QAccessibleWidget {
public:
    explicit ScoreBarAccessible(ScoreBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    // Only the name is extended: a bar named "Yes" at 3 with a maximum of 20 reads "Yes: 3 of 20".
    // It is put together at each query, so it follows the bar.
    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        if (t != QAccessible::Name)
            return own;
        const auto* bar = static_cast<const ScoreBar*>(widget());
        return QStringLiteral("%1: %2 of %3").arg(own).arg(bar->value()).arg(bar->maximum());
    }
};

class AnnouncerAccessible : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(Announcer* a) : QAccessibleWidget(a, QAccessible::Notification) {}
};

// A null result means "not mine", and Qt goes on looking for another interface. The casts rely on
// the class name matched just before.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (className == QLatin1String("ScoreBar"))
        return new ScoreBarAccessible(static_cast<ScoreBar*>(w));
    if (className == QLatin1String("Announcer"))
        return new AnnouncerAccessible(static_cast<Announcer*>(w));
    if (className == QLatin1String("Canvas"))
        return new QAccessibleWidget(w, QAccessible::Graphic);
    return nullptr;
}

} // namespace

ScoreBar::ScoreBar(QWidget* parent) : QProgressBar(parent) {
    // The count is part of the name, so a new count is a new name.
    connect(this, &QProgressBar::valueChanged, this, [this] {
        QAccessibleEvent e(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&e);
    });
}

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(0, 0);
}

void Announcer::say(const QString& sentence) {
    // The name goes in before the event, so that a reader answering the event finds the new
    // sentence.
    setAccessibleName(sentence);
    // Coming into view again is what makes a screen reader read it out; the
    // widget itself never changes on screen.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

namespace accessible {

void Install() {
    // A static local is initialised once, so further calls do not register the factory again.
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
}

} // namespace accessible
