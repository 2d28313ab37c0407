// Taking dropped files in as A and B, the restart question, and forgetting the
// pair again (Clear).
#include "audio/audiotypes.h"
#include "media/movie.h"
#include "media/movieplayer.h"
#include "widgets/controls.h"
#include "window/fenster1.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace {

const QChar kLineBreak(13);

// The file a drag item carries, or an empty string for one that carries none:
// a URL that is not a local file, a folder, or a file of a type the window
// does not take.
QString carriedFile(const QUrl& item, const QString& acceptedTypes) {
    if (!item.isLocalFile())
        return {};
    const QString path = item.toLocalFile();
    if (!QFileInfo(path).isFile() || !AudioTypes::Matches(path, acceptedTypes))
        return {};
    return path;
}

bool anyFileCarried(const QMimeData* data, const QString& acceptedTypes) {
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(),
                       [&](const QUrl& u) { return !carriedFile(u, acceptedTypes).isEmpty(); });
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

// "Do you want to resart?" as a window-modal message box. Its nested event loop
// keeps the window painting while the listener decides.
bool askRestart(QWidget* window) {
    // On the heap: should the window go while the box is open, it takes the
    // box with it, and this must not delete it a second time.
    QPointer<QMessageBox> box = new QMessageBox(window);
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

void Fenster1::DropObject(const QList<QUrl>& items) {
    if (items.isEmpty() || carriedFile(items.first(), acceptedDropTypes_).isEmpty())
        return;

    // A second drop that arrives while the restart question is still open
    // must not start over underneath it.
    static bool asking = false;
    if (asking)
        return;
    struct Asking {
        Asking() { asking = true; }
        ~Asking() { asking = false; }
    };

    MoviePlayer1->stop();
    status = 0;

    if (files) {
        if (!RestartQuestion) {
            QPointer<Fenster1> self(this);
            RestartQuestion = [self] { return self && askRestart(self); };
        }
        const QPointer<Fenster1> alive(this);
        bool restart = false;
        {
            Asking guard;
            restart = RestartQuestion();
        }
        if (!alive || !restart) // cancelled, or the window went away meanwhile
            return;
        ResetFiles();
        NameText.clear();
    }

    ErrorText.clear();
    // Every problem beeps; only the last one's line stays.
    const auto complain = [this](const QString& line) {
        if (Beep)
            Beep();
        ErrorText = line;
    };
    const QString tryAgain = kLineBreak + QStringLiteral("please try again");
    for (const QUrl& item : items) {
        const QString path = carriedFile(item, acceptedDropTypes_);
        if (path.isEmpty())
            continue;
        const QString name = QFileInfo(path).fileName();
        if (!FileA) {
            FileA = media::Movie::open(path);
            if (!FileA) {
                complain(QStringLiteral("file '") + name + QStringLiteral("' not valid!") + tryAgain);
                continue;
            }
            NameA = name;
            NameText = QStringLiteral("A = ") + NameA + kLineBreak;
        } else if (!FileB) {
            FileB = media::Movie::open(path);
            if (!FileB) {
                complain(QStringLiteral("file ") + name + QStringLiteral(" not valid!") + tryAgain);
                continue;
            }
            NameB = name;
            NameText += QStringLiteral("B = ") + NameB + kLineBreak;
            files = true;
            if (NameB == NameA)
                complain(QStringLiteral("files have identical names!") + kLineBreak);
            newx();
            // The bar spans the longer sound for A, B and X alike, so its
            // thumb cannot give X away.
            MoviePlayer1->setScale(std::max(FileA->duration(), FileB->duration()));
            MoviePlayer1->setVisible(true);
            MoviePlayer1->update();
            ClearRuler();
            DrawRulerTicks();
        } else {
            complain(QStringLiteral("only the first two audio files were taken"));
            break;
        }
    }

    if (CheckBox1->isChecked())
        ResetStats();
    StaticText1->setText(NameText + ErrorText);
    Zeit->setText(QStringLiteral("0:00"));
}

void Fenster1::ResetFiles() {
    files = false;
    // The player may still hold one of these; it shares the movie and keeps it.
    FileA.reset();
    FileB.reset();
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
    NameText = QStringLiteral("Drag two audiofiles here:") + kLineBreak;
    StaticText1->setText(NameText);
}

void Fenster1::dragEnterEvent(QDragEnterEvent* e) {
    dragMoveEvent(e);
}

void Fenster1::dragMoveEvent(QDragMoveEvent* e) {
    if (anyFileCarried(e->mimeData(), acceptedDropTypes_))
        acceptAsCopy(e);
    else
        e->ignore();
}

void Fenster1::dropEvent(QDropEvent* e) {
    if (!anyFileCarried(e->mimeData(), acceptedDropTypes_)) {
        e->ignore();
        return;
    }
    acceptAsCopy(e);
    if (!e->isAccepted())
        return;
    // Handle the items once the drag has finished: the restart question runs
    // its own event loop, and the file manager should not wait on it.
    const QList<QUrl> items = e->mimeData()->urls();
    QMetaObject::invokeMethod(
        this, [this, items] { DropObject(items); }, Qt::QueuedConnection);
}
