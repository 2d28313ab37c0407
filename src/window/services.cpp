#include "window/services.h"

#include "media/api.h"
#include "widgets/windowtitle.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>

namespace {

// The question carries no title, as the about window carries none; Qt would
// put the program's name on it.
class RestartBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e);
        ShowNoTitle(this);
    }
};

// "Do you want to resart?" as a window-modal message box. Its nested event loop
// keeps the window painting while the listener decides.
bool askRestart(QWidget* window) {
    // On the heap: should the window go while the box is open, it takes the
    // box with it, and this must not delete it a second time.
    QPointer<QMessageBox> box = new RestartBox(window);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setText(QStringLiteral("Do you want to resart?"));
    box->setInformativeText(QStringLiteral("Files will be reset"));
    QPushButton* yes = box->addButton(QStringLiteral("Yes"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(yes);
    box->exec();
    if (!box)
        return false;
    const bool restart = box->clickedButton() == yes;
    delete box;
    return restart;
}

} // namespace

Services WithRealServices(Services services, QWidget* window) {
    if (!services.random)
        services.random = [] { return QRandomGenerator::global()->generateDouble(); };
    if (!services.beep)
        services.beep = [] { QApplication::beep(); };
    if (!services.restartQuestion) {
        QPointer<QWidget> asked(window);
        services.restartQuestion = [asked] { return asked && askRestart(asked); };
    }
    if (!services.quit)
        services.quit = [](int code) { QCoreApplication::exit(code); };
    if (!services.engine)
        services.engine = media::defaultEngine;
    return services;
}
