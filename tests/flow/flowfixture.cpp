#include "flowfixture.h"

#include "audio/audiotypes.h"
#include "media/engine.h"
#include "media/playout.h"
#include "recordingoutput.h"
#include "widgets/controls.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace flow {

// -nostdin keeps the tool from waiting on a terminal, and -y lets it overwrite a file instead of
// asking.
bool ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args);
    // Also false when the tool could not be started; the kill then has nothing to do.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    // The exit code means something only after a normal exit, so the status is tested first.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// 440 and 0.5 give "sine=frequency=440:duration=0.5:sample_rate=44100".
bool makeTone(const QString& path, int hz, double seconds) {
    return ffmpeg({"-f", "lavfi", "-i",
                   QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100").arg(hz).arg(seconds),
                   path});
}

bool makeFake(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("this is not sound\n") > 0;
}

QList<QUrl> fileUrls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    return urls;
}

Window::Window(Sound sound, Question question) {
    // The program registers its file types once at start-up.
    static const bool typesRegistered = (AudioTypes::Init(), true);
    Q_UNUSED(typesRegistered);
    Services services;
    services.random = [this] { return nextR; };
    services.beep = [this] { ++beeps; };
    if (question == Question::Answered)
        services.restartQuestion = [this] {
            ++questions;
            return restartAnswer;
        };
    services.quit = [](int) {};
    // An output the test paces, or the sound device.
    if (sound == Sound::Recorded)
        output = std::make_shared<mediatest::RecordingOutput>();
    engine = media::makeEngine(output ? output->playout() : nullptr);
    services.engine = [this]() -> media::Engine& {
        ++engineAsked;
        return *engine;
    };
    w = std::make_unique<Fenster1>(services);
}

// Defined here, where media::Engine is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
Window::~Window() = default;

bool Window::deliver(const QList<QUrl>& items) {
    QMimeData data;
    data.setUrls(items);
    const QPoint at(240, 40);
    // As a file manager offers it with Shift held: a move, or a copy.
    const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(w.get(), &enter);
    // No drop follows a refused enter, and lastDropAction keeps its earlier value.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(w.get(), &dropped);
    lastDropAction = dropped.dropAction();
    // The window takes the items in once the drag is over.
    QCoreApplication::sendPostedEvents(w.get(), QEvent::MetaCall);
    return dropped.isAccepted();
}

bool Window::drop(const QList<QUrl>& items) {
    const bool taken = deliver(items);
    // settle comes first so that it runs even when the drag was refused.
    return settle() && taken;
}

bool Window::settle() {
    // A test may have destroyed the window during the drop. A null receiver below would also
    // deliver the queued calls of all objects.
    if (!w)
        return true;
    QCoreApplication::sendPostedEvents(w.get(), QEvent::MetaCall);
    return QTest::qWaitFor([this] { return !w->OpeningFiles(); }, 60000);
}

bool Window::dropFiles(const QStringList& paths) {
    return drop(fileUrls(paths));
}

void Window::advance(double seconds) {
    if (output)
        output->advance(int(seconds * media::Playout::kRate));
    QCoreApplication::processEvents();
}

bool Window::rulerHasTicks() const {
    // The first tick stands at x = 32; anything darker than the background
    // in that column is a tick.
    const QImage ruler = w->CanvasRuler->grab().toImage();
    // x = 20 lies left of the first tick, so this pixel shows the bare background.
    const QRgb background = ruler.pixel(20, ruler.height() / 2);
    for (int y = 0; y < ruler.height(); ++y)
        if (ruler.pixel(32, y) != background)
            return true;
    return false;
}

int Window::marks() const {
    return int(w->PushButtonA->isDefault()) + int(w->PushButtonB->isDefault()) +
           int(w->PushButtonX->isDefault());
}

// Tests A, then B, then X, so the letter tells the whole story only while marks() is at most 1.
char Window::mark() const {
    return w->PushButtonA->isDefault()   ? 'A'
           : w->PushButtonB->isDefault() ? 'B'
           : w->PushButtonX->isDefault() ? 'X'
                                         : '-';
}

QRgb background(const QImage& img) {
    QHash<QRgb, int> count;
    for (int x = 0; x < img.width(); ++x) {
        ++count[img.pixel(x, 0)];
        ++count[img.pixel(x, img.height() - 1)];
    }
    for (int y = 0; y < img.height(); ++y) {
        ++count[img.pixel(0, y)];
        ++count[img.pixel(img.width() - 1, y)];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most)
            most = it.value(), best = it.key();
    return best;
}

bool isInk(QRgb c, QRgb background) {
    return std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
               std::abs(qBlue(c) - qBlue(background)) >=
           90;
}

QList<std::pair<int, int>> inkBands(const QImage& img) {
    const QRgb bg = background(img);
    QList<std::pair<int, int>> bands;
    bool inLine = false;
    for (int y = 0; y < img.height(); ++y) {
        bool rowHasInk = false;
        for (int x = 0; x < img.width() && !rowHasInk; ++x)
            rowHasInk = isInk(img.pixel(x, y), bg);
        if (rowHasInk && !inLine)
            bands.append({y, y + 1});
        else if (rowHasInk)
            bands.last().second = y + 1;
        inLine = rowHasInk;
    }
    return bands;
}

} // namespace flow
