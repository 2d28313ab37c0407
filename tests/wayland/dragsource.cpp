// A stand-in for a file manager on a Wayland desktop: a window that, when the
// pointer presses on it, drags the files named on its command line. It says
// "shown" once the compositor has exposed it, "dragging" once its drag has
// begun, and "dragged N" when the drag ended (N: the action the target took,
// 0 for none).
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class Source : public QWidget {
public:
    explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* offered = new QMimeData;
        offered->setUrls(urls_);
        drag->setMimeData(offered);
        std::puts("dragging");
        std::fflush(stdout);
        const Qt::DropAction taken = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        std::printf("dragged %d\n", int(taken));
        std::fflush(stdout);
    }
    void paintEvent(QPaintEvent*) override {
        if (!shown_) {
            shown_ = true;
            std::puts("shown");
            std::fflush(stdout);
        }
    }

private:
    QList<QUrl> urls_;
    bool shown_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : app.arguments().mid(1))
        urls << QUrl::fromLocalFile(path);
    Source source(urls);
    source.setWindowTitle(QStringLiteral("drag source"));
    source.setAutoFillBackground(true);
    source.show();
    return QApplication::exec();
}
