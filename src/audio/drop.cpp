// Taking dropped files in as A and B, the restart question, and forgetting the
// pair again (Clear).
#include "core/drop.h"

#include "audio/audiotypes.h"
#include "media/api.h"
#include "widgets/controls.h"
#include "window/fenster1.h"
#include "window/movieplayer.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace {

struct Carried {
    QByteArray path; // as the file system's bytes; empty when the item carries no file
    QString name;    // the file name as text, every byte kept
};

// The file a drag item carries: none for a URL that is not a local file. A
// folder or a file that is gone still names an entry of the file system, and
// opening it as a movie answers it. A name that is not UTF-8 survives only in
// the URL's own bytes: toLocalFile() would put a replacement character in its
// place, and no file has that name.
Carried carriedFile(const QUrl& item) {
    if (!item.isLocalFile())
        return {};
    const QString host = item.host();
    const QByteArray path = host.isEmpty() || host == QStringLiteral("localhost")
                                ? QByteArray::fromPercentEncoding(item.path(QUrl::FullyEncoded).toLatin1())
                                : QFile::encodeName(item.toLocalFile());
    QByteArray entry = path;
    while (entry.size() > 1 && entry.endsWith('/')) // a folder may come with a final slash
        entry.chop(1);
    if (entry.isEmpty())
        return {};
    return {path, core::fileNameText(entry.mid(entry.lastIndexOf('/') + 1))};
}

bool isRegularFile(const QByteArray& path) {
    struct stat sb{};
    return ::stat(path.constData(), &sb) == 0 && S_ISREG(sb.st_mode);
}

// Takes the drag as a copy: a file manager that saw a move accepted would
// remove the listener's files.
void acceptAsCopy(QDropEvent* e) {
    if (e->possibleActions() & Qt::CopyAction)
        e->setDropAction(Qt::CopyAction);
    else if (e->possibleActions() & Qt::LinkAction)
        e->setDropAction(Qt::LinkAction);
    else {
        e->ignore();
        return;
    }
    e->accept();
}

} // namespace

bool Fenster1::CarriesAcceptedFile(const QList<QUrl>& items) const {
    return std::any_of(items.begin(), items.end(), [this](const QUrl& item) {
        const Carried file = carriedFile(item);
        return !file.path.isEmpty() && isRegularFile(file.path) &&
               AudioTypes::Matches(file.name, acceptedDropTypes_);
    });
}

void Fenster1::DropObject(const QList<QUrl>& items) {
    const core::DropStart start =
        core::planDropStart(!items.isEmpty() && !carriedFile(items.first()).path.isEmpty(), files);
    if (start == core::DropStart::Ignore)
        return;

    // A second drop that arrives while the restart question is still open
    // must not start over underneath it.
    if (askingRestart_)
        return;

    MoviePlayer1->stop();
    status = 0;

    if (start == core::DropStart::AskRestart) {
        const QPointer<Fenster1> alive(this);
        askingRestart_ = true;
        const bool restart = services_.restartQuestion();
        if (!alive) // the window went away meanwhile
            return;
        askingRestart_ = false;
        if (!restart)
            return;
        ResetFiles();
        NameText.clear();
    }

    std::vector<core::DropItem> dropped;
    std::vector<QByteArray> paths;
    for (const QUrl& item : items) {
        const Carried file = carriedFile(item);
        paths.push_back(file.path);
        dropped.push_back({file.name, !file.path.isEmpty()});
    }
    // Read now: a click on the box while the files open comes after the drop.
    const bool autoReset = CheckBox1->isChecked();
    opening_ = std::make_unique<Opening>(
        services_.engine(), core::DropSlots{bool(FileA), bool(FileB), NameA, NameText}, FileA,
        std::move(dropped), std::move(paths),
        [this, autoReset](Opening::Outcome outcome) { FinishDrop(std::move(outcome), autoReset); });
    setCursor(Qt::BusyCursor);
}

void Fenster1::FinishDrop(Opening::Outcome outcome, bool autoReset) {
    opening_.reset();
    unsetCursor();
    const core::DropPlan& plan = outcome.plan;
    for (int i = 0; i < plan.beeps; ++i)
        services_.beep();
    ErrorText = plan.errorText;
    NameText = plan.nameText;
    if (plan.fileA >= 0) {
        FileA = outcome.movies[size_t(plan.fileA)];
        NameA = plan.nameA;
    }
    if (plan.fileB >= 0) {
        FileB = outcome.movies[size_t(plan.fileB)];
        NameB = plan.nameB;
    }
    if (plan.pairComplete) {
        // As lined up: the one whose content comes later plays from there.
        if (outcome.pair.a && outcome.pair.b) {
            FileA = outcome.pair.a;
            FileB = outcome.pair.b;
        }
        ShowLineUp();
        files = true;
        newx();
        ScaleToPair();
        MoviePlayer1->setVisible(true);
        MoviePlayer1->update();
        ClearRuler();
        DrawRulerTicks();
    }

    if (autoReset)
        ResetStats();
    StaticText1->setText(NameText + ErrorText);
    Zeit->setText(QStringLiteral("0:00"));

    RunWaitingActs();
}

void Fenster1::RunWaitingActs() {
    // In the order they came. One may be a drop that opens files again, and
    // one whose restart question is open when the window goes.
    const QPointer<Fenster1> alive(this);
    while (alive && !waitingActs_.empty()) {
        if (opening_) {
            const bool calledOff = std::any_of(waitingActs_.begin(), waitingActs_.end(),
                                               [](const WaitingAct& a) { return a.callsOff; });
            if (!calledOff)
                return;
            opening_->CallOff();
            opening_.reset();
            unsetCursor();
        }
        const std::function<void()> act = std::move(waitingActs_.front().action);
        waitingActs_.pop_front();
        act();
    }
}

void Fenster1::Act(std::function<void()> action, bool callsOff) {
    if (!opening_) {
        action();
        return;
    }
    waitingActs_.push_back({std::move(action), callsOff});
    if (callsOff)
        RunWaitingActs();
}

bool Fenster1::TakeReopened(int32_t slot, std::shared_ptr<media::Movie> now) {
    std::shared_ptr<media::Movie>& file = slot == 1 ? FileA : FileB;
    if (!now) {
        if (MoviePlayer1->movie() == file)
            MoviePlayer1->setMovie(nullptr);
        services_.beep();
        ErrorText = core::notValidLine(slot, slot == 1 ? NameA : NameB);
        StaticText1->setText(NameText + ErrorText);
        return false;
    }
    file = std::move(now);
    ScaleToPair();
    return true;
}

void Fenster1::ShowLineUp() {
    int slot = 0;
    const media::Movie* moved = nullptr;
    for (const auto& [s, file] : {std::pair{1, FileA.get()}, std::pair{2, FileB.get()}})
        if (FileA && FileB && file->startSample() > 0) {
            slot = s;
            moved = file;
        }
    SetHelpTag(StaticText1, moved ? core::dropAreaHelp(slot, moved->startSample(), moved->sampleRate())
                                  : core::dropAreaHelp());
}

void Fenster1::ResetFiles() {
    files = false;
    // The player may still hold one of these; it shares the movie and keeps it.
    FileA.reset();
    FileB.reset();
    ShowLineUp();
    MoviePlayer1->stop();
    status = 0;
    MoviePlayer1->setVisible(false);
    Zeit->setText(QString());
    for (BevelButton* b : {BevelButton1, BevelButton2}) {
        b->setValue(false);
        b->setEnabled(false);
    }
    ClearRuler();
    CanvasRuler->update();
}

void Fenster1::Open() {
    setAcceptDrops(true);
    acceptedDropTypes_ = AudioTypes::All();
    Timer1->stop();
}

void Fenster1::PushButtonC_Action() {
    ResetFiles();
    NameText = core::dropPrompt();
    StaticText1->setText(NameText);
}

void Fenster1::dragEnterEvent(QDragEnterEvent* e) {
    // Decided once for the whole drag: each look at a file asks the file
    // system, and the moves over the window come many times a second.
    const QMimeData* mime = e->mimeData();
    dragTaken_ = mime && mime->hasUrls() && CarriesAcceptedFile(mime->urls());
    dragMoveEvent(e);
}

void Fenster1::dragMoveEvent(QDragMoveEvent* e) {
    if (dragTaken_)
        acceptAsCopy(e);
    else
        e->ignore();
}

void Fenster1::dragLeaveEvent(QDragLeaveEvent* e) {
    dragTaken_ = false;
    QMainWindow::dragLeaveEvent(e);
}

void Fenster1::dropEvent(QDropEvent* e) {
    const QMimeData* mime = e->mimeData();
    if (!std::exchange(dragTaken_, false) || !mime) {
        e->ignore();
        return;
    }
    acceptAsCopy(e);
    if (!e->isAccepted())
        return;
    // The types only decide whether the drag is taken; once it is, every item
    // goes to the handler, which answers each file by opening it. It runs
    // once the drag has finished: the restart question has an event loop of
    // its own, and the file manager should not wait on it.
    QMetaObject::invokeMethod(
        this, [this, items = mime->urls()] { Act([this, items] { DropObject(items); }, true); },
        Qt::QueuedConnection);
}
