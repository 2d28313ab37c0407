#pragma once

#include <QMenuBar>

// The program's menu bar: "Ablage" and "Bearbeiten". There is one, made on the
// first request; the main window attaches it.
class MenuBar1 : public QMenuBar {
    Q_OBJECT

public:
    static MenuBar1* Instance();
    // Lets the instance go at the end of the run, if its window has not already.
    static void Release();

    void Untitled1(); // the "Ablage" menu
    void Untitled2(); // the "Bearbeiten" menu

private:
    MenuBar1();
};
