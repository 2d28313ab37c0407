#pragma once

#include "core/trial.h"
#include "window/opening.h"
#include "window/services.h"

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QPainter;
class QProgressBar;
class QPushButton;
class QTimer;

class Announcer;
class BevelButton;
class Canvas;
class Label;
class Rectangle;

class MoviePlayer;

namespace media {
class Movie;
} // namespace media

// The main window: the whole listening test. Its members are written in the
// folders of their concern (listening/, audio/, playback/, window/, app/), so
// that each concern can be read and changed on its own; those folders include
// this header and never the reverse, so nothing here depends on them.
class Fenster1 : public QMainWindow {
    Q_OBJECT

public:
    explicit Fenster1(Services services = {}, QWidget* parent = nullptr);
    ~Fenster1() override;

    // --- test state -------------------------------------------------------
    std::shared_ptr<media::Movie> FileA;
    std::shared_ptr<media::Movie> FileB;
    int32_t status = 0;
    int32_t xvalue = 0;
    bool voted = false;
    bool files = false;
    bool guess = false;
    QString NameText = QStringLiteral("Drop files here");
    QString ErrorText;
    QString NameA;
    QString NameB;

    // --- controls, in creation order ---------------------------------------
    Label* StaticText1 = nullptr;
    Rectangle* Rectangle1 = nullptr;
    BevelButton* BevelButton2 = nullptr;
    BevelButton* BevelButton1 = nullptr;
    Canvas* CanvasSmiley = nullptr;
    QPushButton* PushButtonA = nullptr;
    QPushButton* PushButtonB = nullptr;
    QPushButton* PushButtonX = nullptr;
    QPushButton* PushButtonC = nullptr;
    MoviePlayer* MoviePlayer1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    Canvas* CanvasY = nullptr;
    Canvas* CanvasN = nullptr;
    Label* Yes = nullptr;
    Label* No = nullptr;
    Canvas* CanvasRuler = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* PushButtonR = nullptr;
    Label* Zeit = nullptr;
    QTimer* Timer1 = nullptr;

    // --- control event handlers ---------------------------------------------
    void BevelButton2_Action();
    void BevelButton1_Action();
    void CanvasSmiley_Paint(QPainter& g);
    void PushButtonA_Action();
    void PushButtonB_Action();
    void PushButtonX_Action();
    void PushButtonC_Action();
    void MoviePlayer1_Play();
    void MoviePlayer1_Stop();
    void CanvasY_Paint(QPainter& g);
    void CanvasN_Paint(QPainter& g);
    void PushButtonR_Action();
    void Timer1_Action();

    // --- window events -------------------------------------------------------
    // The key as typed (one character; left and right arrow as codes 28 and 29).
    // Always false; the caller decides whether the key is consumed.
    bool KeyDown(const QString& key);
    void Close();
    // The dragged items in drag order; a non-file item is any URL that is not a local file.
    // The files are opened off the GUI thread; the drop ends once they are.
    void DropObject(const QList<QUrl>& items);
    void Open();
    void Resized();

    // --- menu commands ------------------------------------------------------
    bool _AblageSchliessen_Action();
    bool _AblageUeber_Action();
    bool _AblageBeenden_Action();

    // --- methods --------------------------------------------------------------
    void vote(int32_t answer);
    void newx();
    void ShowPos(int32_t n);
    void ResetStats();
    void PlayFile(int32_t n);
    void ResetFiles();
    // Takes now, the file of slot 1 (A) or 2 (B) opened again because it
    // changed on disk since it was dropped. False, after the beep and the
    // slot's "not valid" line, when it no longer opens (now is null); the
    // slot then keeps what it had.
    bool TakeReopened(int32_t slot, std::shared_ptr<media::Movie> now);
    // Names in the message label's help tag the sound that lining up moved
    // and from where it plays; the tag alone when neither moved or the
    // pair is not complete.
    void ShowLineUp();

    // The two ruler drawing steps.
    void DrawRulerTicks();
    void ClearRuler();

    // Tells a screen reader how the last vote was judged and how the score stands.
    void AnnounceVote();

    // Whether a drop is still opening its files, or a request for a sound
    // the file of which changed on disk. What the listener does meanwhile
    // (keys, clicks) waits for it, in order; Clear and a further drop call
    // it off.
    bool OpeningFiles() const { return bool(opening_); }

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    // Window-wide keys reach KeyDown before the focused control sees them;
    // the control then gets the key as it would without the window's keys.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Runs a listener's action now, or once the drop under way has its files:
    // until then the test state is half taken, and as events queue behind a
    // handler that runs to its end, the action comes after the drop.
    // One that callsOff (Clear, a drop) gives up on the files being opened
    // instead: a slow share can hold them for a minute.
    void Act(std::function<void()> action, bool callsOff = false);
    // Runs what waited for the files, in order, until one opens files again;
    // an opening that a waiting Clear or drop calls off is given up on.
    void RunWaitingActs();
    // Plays sound n (as PlayFile numbers it) once its files are as they are on disk.
    void PlayLoaded(int32_t n);
    // Gives the player's bar the length of the longer of the pair, as the
    // movies know it now.
    void ScaleToPair();
    // The rest of a drop once its files are opened: the plan applied, the
    // score, the status text and the time, then what waited for it.
    void FinishDrop(Opening::Outcome outcome, bool autoReset);

    // The decisions' view of the test: the state, the two counts and "auto Reset".
    core::TestState State() const;
    // Repaints the smiley with the face status calls for now; a later change
    // of status shows only when the window system asks for a repaint.
    void RefreshSmiley();
    void PaintSmiley(QPainter& g);
    // Whether a drag is taken: it must carry at least one file of the types
    // the window registered.
    bool CarriesAcceptedFile(const QList<QUrl>& items) const;

    void Layout();
    void CreateControls();
    void AddMenuHandlers();

    Services services_;
    std::unique_ptr<Opening> opening_; // the files of a drop being opened
    struct WaitingAct {
        std::function<void()> action;
        bool callsOff = false;
    };
    std::deque<WaitingAct> waitingActs_; // what the listener did meanwhile
    std::optional<int32_t> smileyFace_;  // as of the last refresh, until the window system repaints
    Announcer* announcer_ = nullptr;
    bool rulerTicksShown_ = false;
    bool askingRestart_ = false; // the restart question of a drop is open
    bool passingKeyOn_ = false;  // a key the window acted on goes on to the focused control
    bool dragTaken_ = false;     // the drag over the window carries a file it takes
    QString acceptedDropTypes_;  // what Open registered, as AudioTypes::All() gives it
    QWidget* content_ = nullptr; // the 480 x 340 content area below the menu bar
};
