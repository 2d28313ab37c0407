/*
 * Drives the main window through real drag-and-drop events and checks what it shows, loads and
 * asks afterwards. initTestCase makes one set of files in a temporary folder, which the later
 * tests share and only read; the tables name them by short names that items() turns into URLs.
 * Each test builds a window of its own, so no loaded file, score or counter carries over. Most
 * checks read the window's own fields after drop() has returned, when the files have been opened
 * or turned down.
 */
#include "flowfixture.h"
#include "media/api.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

class TestDrop : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    bool flacOpens_ = false; // whether the engine takes FLAC at all

    QString path(const QString& name) const { return dir_.filePath(name); }

    // The drag items of a table row, by short name.
    QList<QUrl> items(const QStringList& names) const {
        // The special names stand for awkward items: "web" has no local file, "folder" is a
        // directory whose name ends in .wav, and "twin" is a second g1.wav in another folder.
        // Other names are files directly in the temporary folder.
        QList<QUrl> urls;
        for (const QString& n : names) {
            if (n == "web")
                urls << QUrl("https://example.invalid/g1.wav");
            else if (n == "folder")
                urls << QUrl::fromLocalFile(path("folder.wav"));
            else if (n == "twin")
                urls << QUrl::fromLocalFile(path("other/g1.wav"));
            else
                urls << QUrl::fromLocalFile(path(n));
        }
        return urls;
    }

private slots:
    // Runs once, before the first table is built. The order matters: g3.wav and the folder "other"
    // must exist before the copy that makes the twin.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(flow::makeTone(path("g1.wav"), 440, 0.5));
        QVERIFY(flow::makeTone(path("g2.mp3"), 660, 0.8));
        QVERIFY(flow::makeTone(path("g3.wav"), 880, 0.3));
        QVERIFY(QDir(dir_.path()).mkpath("other"));
        QVERIFY(QFile::copy(path("g3.wav"), path("other/g1.wav")));
        QVERIFY(QDir(dir_.path()).mkpath("folder.wav"));
        QVERIFY(flow::makeFake(path("bad.wav")));
        // Real sound under a name of the wrong type, the reverse of bad.wav, so that the tables
        // can tell a check of the name from a check of the content.
        QVERIFY(QFile::copy(path("g1.wav"), path("notes.txt")));
        QVERIFY(
            flow::ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", path("cover.jpg")}));
        QVERIFY(flow::makeTone(path("g4.flac"), 550, 0.4));
        // Found out here because drop_data() builds its FLAC row from the answer. The temporary
        // window lives to the end of the statement, so its engine is still there while the file is
        // opened.
        flacOpens_ = bool(flow::Window().engine->open(path("g4.flac")));
    }

    // Whether the drag is taken depends on names and kinds, not on content: bad.wav passes and
    // notes.txt does not. One fitting item is enough to carry the others in.
    void accepts_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one sound file") << QStringList{"g1.wav"} << true;
        QTest::newRow("sound named right, not sound") << QStringList{"bad.wav"} << true;
        QTest::newRow("wrong type") << QStringList{"notes.txt"} << false;
        QTest::newRow("web address") << QStringList{"web"} << false;
        QTest::newRow("folder") << QStringList{"folder"} << false;
        QTest::newRow("wrong type, then sound") << QStringList{"notes.txt", "g2.mp3"} << true;
        QTest::newRow("a picture alone") << QStringList{"cover.jpg"} << false;
        QTest::newRow("nothing") << QStringList{} << false;
    }
    void accepts() {
        QFETCH(QStringList, names);
        QFETCH(bool, accepted);
        flow::Window w;
        // drop() is also false when the window does not finish in time, so an accepted row checks
        // both.
        QCOMPARE(w.drop(items(names)), accepted);
        if (accepted) // never a move: the file manager would delete the files
            QCOMPARE(w.lastDropAction, Qt::CopyAction);
    }

    // One drop onto the window after an earlier one, a row for each way
    // through the handler; which item fills which slot is the planner's
    // table. "taken" says whether the drop got past the restart question;
    // "loaded" how many slots are full.
    void drop_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("shown"); // null: the label is left as it was
        QTest::addColumn<int>("beeps");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<bool>("taken");
        const QStringList none;
        const QString pair = "A = g1.wav\rB = g2.mp3\r";
        const QString surplus = "only the first two audio files were taken";
        const QString retry = "\rplease try again";
        // In these rows a file that fails as the first item of the drop has its name in quotes,
        // and one that fails later has not; compare the rows with folder.wav in first and in third
        // place.
        const QString badA = "file 'bad.wav' not valid!" + retry;

        QTest::newRow("two good") << none << true << QStringList{"g1.wav", "g2.mp3"} << pair << 0 << 0 << 2
                                  << true;
        // One slot is still free, so the new file goes to B and no question is asked. The question
        // comes only with a drop onto a full pair, as in the next rows.
        QTest::newRow("B onto A") << QStringList{"g1.wav"} << true << QStringList{"g2.mp3"} << pair << 0 << 0
                                  << 2 << true;
        QTest::newRow("restart, yes") << QStringList{"g1.wav", "g2.mp3"} << true << QStringList{"g3.wav"}
                                      << "A = g3.wav\r" << 0 << 1 << 1 << true;
        // On cancel the label still names the old pair and both slots stay full, but the question
        // has been counted.
        QTest::newRow("restart, cancel") << QStringList{"g1.wav", "g2.mp3"} << false << QStringList{"g3.wav"}
                                         << pair << 0 << 1 << 2 << false;
        // The old pair is gone by the time the new file fails, which leaves no slot full and no "A
        // =" line.
        QTest::newRow("restart, yes, only bad") << QStringList{"g1.wav", "g2.mp3"} << true
                                                << QStringList{"bad.wav"} << badA << 1 << 1 << 0 << true;
        // Nothing was loaded before, so the opening text stays and the message is added behind it.
        QTest::newRow("only bad, at start")
            << none << true << QStringList{"bad.wav"} << "Drop files here" + badA << 1 << 0 << 0 << true;
        // Only names are compared, as the file system gives them.
        QTest::newRow("same name, other folder")
            << none << true << QStringList{"g1.wav", "twin"}
            << "A = g1.wav\rB = g1.wav\rfiles have identical names!\r" << 1 << 0 << 2 << true;
        // The types decide only whether the drag is taken: each file it
        // carries is opened, and loads or is answered.
        QTest::newRow("picture first, as a file manager sorts")
            << none << true << QStringList{"cover.jpg", "g1.wav", "g2.mp3"}
            << pair + "file 'cover.jpg' not valid!" + retry << 1 << 0 << 2 << true;
        QTest::newRow("a sound named .txt loads") << none << true << QStringList{"notes.txt", "g2.mp3"}
                                                  << "A = notes.txt\rB = g2.mp3\r" << 0 << 0 << 2 << true;
        // Both slots are full before the picture's turn, so the answer is the surplus message and
        // not the one about an invalid file.
        QTest::newRow("third item not sound") << none << true << QStringList{"g1.wav", "g2.mp3", "cover.jpg"}
                                              << pair + surplus << 1 << 0 << 2 << true;
        // Without FLAC support the second file is turned down: one beep, one full slot and the
        // error text in place of the B line.
        QTest::newRow("FLAC beside a WAV")
            << none << true << QStringList{"g1.wav", "g4.flac"}
            << (flacOpens_ ? "A = g1.wav\rB = g4.flac\r" : "A = g1.wav\rfile g4.flac not valid!" + retry)
            << (flacOpens_ ? 0 : 1) << 0 << (flacOpens_ ? 2 : 1) << true;
        // A later item without a file is skipped; a folder is an entry of the
        // file system that does not open as a movie.
        QTest::newRow("web address and folder between")
            << none << true << QStringList{"g1.wav", "web", "folder", "g2.mp3"}
            << pair + "file folder.wav not valid!" + retry << 1 << 0 << 2 << true;
        // The failed first item does not use up slot A; g1.wav moves up into it.
        QTest::newRow("first item a folder")
            << none << true << QStringList{"folder", "g1.wav"}
            << "A = g1.wav\rfile 'folder.wav' not valid!" + retry << 1 << 0 << 1 << true;
        // The one silent drop: its first item carries no file at all.
        QTest::newRow("first item a web address")
            << none << true << QStringList{"web", "g1.wav"} << QString() << 0 << 0 << 0 << false;
        // The restart question is asked although the first item cannot be loaded; the pair is
        // cleared, and g3.wav becomes the new A.
        QTest::newRow("first item of a wrong type, over a pair")
            << QStringList{"g1.wav", "g2.mp3"} << true << QStringList{"cover.jpg", "g3.wav"}
            << "A = g3.wav\rfile 'cover.jpg' not valid!" + retry << 1 << 1 << 1 << true;
    }
    void drop() {
        QFETCH(QStringList, before);
        QFETCH(bool, answer);
        QFETCH(QStringList, names);
        QFETCH(QString, shown);
        QFETCH(int, beeps);
        QFETCH(int, asked);
        QFETCH(int, loaded);
        QFETCH(bool, taken);

        flow::Window w;
        // This goes onto an empty window, so it asks nothing, and the count of questions below
        // belongs to the drop under test alone.
        if (!before.isEmpty())
            QVERIFY(w.drop(items(before)));
        // Marks that show which steps the drop went through.
        w->ProgressBar1->setValue(3);
        w->ProgressBar2->setValue(4);
        // A time the program would not show itself, so finding it again proves that the label was
        // not touched.
        w->Zeit->setText("9:99");
        w->status = 2;
        // Reset because the drop before may have beeped; restartAnswer is set only now, so it
        // applies to the second drop.
        w.beeps = 0;
        w.restartAnswer = answer;
        const QString shownBefore = w->StaticText1->text();
        const auto movieBefore = w->FileA;

        // True in each row, even those where taken is false: the drag itself is accepted, and the
        // window decides afterwards what to do with the items.
        QVERIFY(w.drop(items(names)));

        QCOMPARE(w->StaticText1->text(), shown.isNull() ? shownBefore : shown);
        QCOMPARE(w.beeps, beeps);
        QCOMPARE(w.questions, asked);
        QCOMPARE(int(bool(w->FileA)) + int(bool(w->FileB)), loaded);
        QCOMPARE(w->files, loaded == 2);
        const bool ignored = shown.isNull();
        // status falls back to 0 even when the question is cancelled. It stays at 2 only for the
        // drop whose first item is a web address.
        QCOMPARE(w->status, ignored ? 2 : 0);
        QCOMPARE(w->Zeit->text(), taken ? QString("0:00") : QString("9:99"));
        // The marks 3 and 4 add up to 7. A drop that gets past the question clears both scores, as
        // the check box for it has not been switched off here.
        QCOMPARE(w->ProgressBar1->value() + w->ProgressBar2->value(), taken ? 0 : 7);
        if (!taken && loaded == 2)
            QCOMPARE(w->FileA, movieBefore); // the pair stays as it was
        // The player appears only with a full pair; a single loaded file leaves it hidden.
        if (w->files) {
            QVERIFY(!w->MoviePlayer1->isHidden());
            // The scale is the longer of the two durations, so both files fit on the same player:
            // for g1.wav, made to last 0.5 seconds, and g2.mp3, made to last 0.8, it is that of
            // g2.mp3.
            QCOMPARE(w->MoviePlayer1->scale(), std::max(w->FileA->duration(), w->FileB->duration()));
            QVERIFY(w->BevelButton1->isEnabled() && w->BevelButton2->isEnabled());
        } else {
            QVERIFY(w->MoviePlayer1->isHidden());
        }
    }

    void scoreSurvivesWithoutAutoReset() {
        flow::Window w;
        w->CheckBox1->setChecked(false);
        w->ProgressBar1->setValue(5);
        QVERIFY(w.drop(items({"g1.wav", "g2.mp3"})));
        // Falls onto a full pair with the answer yes, a restart that would set the score to 0 if
        // the box were still checked.
        QVERIFY(w.drop(items({"g3.wav"})));
        QCOMPARE(w->ProgressBar1->value(), 5);
    }

    void dropStopsPlayback() {
        flow::Window w;
        QVERIFY(w.drop(items({"g1.wav", "g2.mp3"})));
        w->PlayFile(1);
        QVERIFY(w->MoviePlayer1->isPlaying());
        // Even a cancelled restart ends playback: the sound and the timer stop although the pair
        // stays loaded.
        w.restartAnswer = false;
        QVERIFY(w.drop(items({"g3.wav"})));
        QVERIFY(!w->MoviePlayer1->isPlaying());
        QVERIFY(!w->Timer1->isActive());
    }

    void clear() {
        flow::Window w;
        QVERIFY(w.drop(items({"g1.wav", "g2.mp3"})));
        w->PlayFile(2);
        // A score and a default mark are set up first, because clearing the files must leave both
        // alone.
        w->ProgressBar1->setValue(6);
        QVERIFY(w->PushButtonB->isDefault());

        w->PushButtonC->click();

        QVERIFY(!w->files);
        QVERIFY(!w->FileA && !w->FileB);
        QCOMPARE(w->status, 0);
        QVERIFY(!w->MoviePlayer1->isPlaying());
        QVERIFY(w->MoviePlayer1->isHidden());
        QVERIFY(w->MoviePlayer1->movie()); // the player keeps what it last played
        // Empty, unlike after a drop that was taken, which leaves "0:00".
        QCOMPARE(w->Zeit->text(), QString());
        for (BevelButton* b : {w->BevelButton1, w->BevelButton2})
            QVERIFY(!b->isEnabled() && !b->value());
        QCOMPARE(w->NameText, QString("Drag two audiofiles here:\r"));
        QCOMPARE(w->StaticText1->text(), w->NameText);
        QCOMPARE(w->ProgressBar1->value(), 6);
        QVERIFY(w->PushButtonB->isDefault());

        // The next drop starts from A without asking.
        QVERIFY(w.drop(items({"g3.wav"})));
        QCOMPARE(w.questions, 0);
        QCOMPARE(w->NameText, QString("A = g3.wav\r"));
    }

    // Built, painted and used before any file is dropped, the window never
    // asks for the media engine, which may still be loading then; the first
    // drop of a file does.
    void engineOnlyFromTheFirstDrop() {
        // Only the fixture's count can show this: each request for the engine passes through the
        // service that raises engineAsked.
        flow::Window w;
        w->show();
        QVERIFY(!w->grab().isNull());
        for (QPushButton* b :
             {w->PushButtonA, w->PushButtonB, w->PushButtonX, w->PushButtonR, w->PushButtonC})
            b->click();
        for (Qt::Key key : {Qt::Key_A, Qt::Key_X, Qt::Key_Space, Qt::Key_Left})
            QTest::keyClick(w.w.get(), key);
        // Refused at the enter event, so the window never gets as far as opening something.
        QVERIFY(!w.drop(items({"web"})));
        QCOMPARE(w.engineAsked, 0);
        QVERIFY(w.drop(items({"g1.wav"})));
        QVERIFY(w.engineAsked > 0);
        QVERIFY(w->FileA);
    }

    // The real question: a window-modal box with the program's own words.
    void restartQuestion_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("windowGoes"); // the window is destroyed while the box is open
        QTest::newRow("yes") << true << false;
        QTest::newRow("cancel") << false << false;
        QTest::newRow("window goes") << false << true;
    }
    void restartQuestion() {
        QFETCH(bool, yes);
        QFETCH(bool, windowGoes);
        // With Question::Real the fixture's answer and counter play no part, and the box has to be
        // found and clicked like a user would.
        flow::Window w(flow::Window::Sound::Recorded, flow::Window::Question::Real);
        w->show();
        QVERIFY(w.drop(items({"g1.wav", "g2.mp3"})));
        QString seen;
        bool answered = false;
        // Queued before the drop, because the call to drop() does not return until the question is
        // settled. The timer fires from the event loop that runs while the box is open.
        QTimer::singleShot(0, [&] {
            QMessageBox* box = nullptr;
            // The window does not hand out its box, so it is looked for among the visible
            // top-level widgets.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible())
                    box = b;
            if (!box)
                return;
            QAbstractButton* cancel = box->button(QMessageBox::Cancel);
            QAbstractButton* action = nullptr;
            // The box is expected to hold two buttons, so the one that is not Cancel is the yes
            // button.
            for (QAbstractButton* b : box->buttons())
                if (b != cancel)
                    action = b;
            // Copied into one string while the box exists, since it is gone by the time of the
            // comparison. A missing button shows up as "-".
            seen = QStringList{box->text(),
                               box->informativeText(),
                               QString::number(box->icon()),
                               box->windowTitle(),
                               action ? action->text() : "-",
                               cancel ? cancel->text() : "-",
                               QString::number(box->buttons().size()),
                               box->parentWidget() == w.w.get() ? "parent" : "-",
                               QString::number(box->windowModality())}
                       .join('|');
            answered = true;
            if (windowGoes)
                w.w.reset();
            else
                (yes ? action : cancel)->click();
        });
        // True in the "window goes" row as well, because settle() counts a destroyed window as
        // finished.
        QVERIFY(w.drop(items({"g3.wav"})));
        QVERIFY(answered);
        // w.w is null in this row, so the checks below, which read the window, must not run.
        if (windowGoes) // and nothing touched it afterwards
            return;
        // The 0 is QMessageBox::NoIcon, the empty field after it the window title, and the 2 the
        // number of buttons. Window-modal means that the box blocks its parent window and not the
        // whole program.
        QCOMPARE(seen, QString("Do you want to resart?|Files will be reset|0||Yes|Cancel|2|parent|%1")
                           .arg(int(Qt::WindowModal)));
        QCOMPARE(w->NameText, yes ? QString("A = g3.wav\r") : QString("A = g1.wav\rB = g2.mp3\r"));
    }
};

// Creates the application object that the widgets and events need, unlike the main of the pure
// tests.
QTEST_MAIN(TestDrop)
#include "tst_drop.moc"
