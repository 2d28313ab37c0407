#pragma once

#include <QApplication>

// The application object. It adds nothing to Qt's.
class App : public QApplication {
    Q_OBJECT

public:
    App(int& argc, char** argv) : QApplication(argc, argv) {}
};
