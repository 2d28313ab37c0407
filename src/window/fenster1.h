#pragma once

#include "core/trial.h"
#include "window/services.h"

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <cstdint>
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

// The main window: the whole listening test. Its members are defined in the
// folder of their concern: listening/ (trial cycle and score), audio/ (the
// drop), playback/ (playing and the time label), window/ (layout and keys)
// and app/ (menu commands). Those folders include this one, never the reverse.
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
    void BevelButton2_Action();           // listening/
    void BevelButton1_Action();           // listening/
    void CanvasSmiley_Paint(QPainter& g); // listening/
    void PushButtonA_Action();            // playback/
    void PushButtonB_Action();            // playback/
    void PushButtonX_Action();            // playback/
    void PushButtonC_Action();            // audio/
    void MoviePlayer1_Play();             // playback/
    void MoviePlayer1_Stop();             // playback/
    void CanvasY_Paint(QPainter& g);      // listening/
    void CanvasN_Paint(QPainter& g);      // listening/
    void PushButtonR_Action();            // listening/
    void Timer1_Action();                 // playback/

    // --- window events -------------------------------------------------------
    // The key as typed (one character; left and right arrow as codes 28 and 29).
    // Always false; the caller decides whether the key is consumed.
    bool KeyDown(const QString& key); // window/
    void Close();                     // window/
    // The dragged items in drag order; a non-file item is any URL that is not a local file.
    void DropObject(const QList<QUrl>& items); // audio/
    void Open();                               // audio/
    void Resized();                            // playback/

    // --- menu commands ------------------------------------------------------
    bool _AblageSchliessen_Action(); // app/
    bool _AblageUeber_Action();      // app/
    bool _AblageBeenden_Action();    // app/

    // --- methods --------------------------------------------------------------
    void vote(int32_t answer); // listening/
    void newx();               // listening/
    void ShowPos(int32_t n);   // playback/
    void ResetStats();         // listening/
    void PlayFile(int32_t n);  // playback/
    void ResetFiles();         // audio/
    // Opens the file of slot 1 (A) or 2 (B) again if it changed on disk
    // since it was dropped. False, after the beep and the slot's "not valid"
    // line, when it no longer opens; the slot then keeps what it had.
    bool ReopenChanged(int32_t slot); // audio/

    // The two ruler drawing steps.
    void DrawRulerTicks(); // window/
    void ClearRuler();     // window/

    // Tells a screen reader how the last vote was judged and how the score stands.
    void AnnounceVote(); // window/

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    // Window-wide keys reach KeyDown before the focused control sees them.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The decisions' view of the test: the state, the two counts and "auto Reset".
    core::TestState State() const;
    // Repaints the smiley with the face status calls for now; a later change
    // of status shows only when the window system asks for a repaint.
    void RefreshSmiley();          // listening/
    void PaintSmiley(QPainter& g); // listening/
    // The files a drag carries that the window takes, in drag order.
    QList<QUrl> DroppableItems(const QList<QUrl>& items) const; // audio/

    void Layout();
    void CreateControls();
    void AddMenuHandlers();

    Services services_;
    std::optional<int32_t> smileyFace_; // as of the last refresh, until the window system repaints
    Announcer* announcer_ = nullptr;
    bool rulerTicksShown_ = false;
    bool askingRestart_ = false; // the restart question of a drop is open
    QString acceptedDropTypes_;  // what Open registered, as AudioTypes::All() gives it
    QWidget* content_ = nullptr; // the 480 x 340 content area below the menu bar
};
