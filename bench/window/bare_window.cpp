// The yardstick for start-up: a bare Qt Widgets window of the main window's
// size, with nothing in it.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(480, 340);
    window.setWindowTitle("bare");
    window.show();
    return app.exec();
}
