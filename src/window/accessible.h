#pragma once

#include <QProgressBar>
#include <QString>
#include <QWidget>

// A bar of the score. A screen reader reads the count in its name. It has no
// accessible value: AT-SPI would offer "increase" and "decrease" actions for
// one, and a score is not for the listener to set.
class ScoreBar : public QProgressBar {
    Q_OBJECT

public:
    explicit ScoreBar(QWidget* parent = nullptr);
};

// Speaks a sentence through the screen reader and shows nothing. It is an
// empty notification that comes into view each time it has something to say:
// Qt 6.4 has no announcement event, and a notification coming into view is
// what Orca reads out.
class Announcer : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget* parent = nullptr);

    void say(const QString& sentence);
};

namespace accessible {

// Presents canvases, score bars and the announcer to screen readers as what
// they are (a picture, a bar without actions, a notification). Once per run.
void Install();

} // namespace accessible
