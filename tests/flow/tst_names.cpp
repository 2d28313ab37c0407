// File names that are not UTF-8, dropped as a file manager delivers them:
// a URI list whose percent escapes carry the name's own bytes.
#include "flowfixture.h"
#include "media/api.h"
#include "recordingoutput.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>

class TestNames : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Makes a file whose name is the given bytes, from the file at source.
    bool place(const QString& source, const QByteArray& name) {
        const QByteArray to = QFile::encodeName(dir_.path()) + '/' + name;
        return std::rename(QFile::encodeName(source).constData(), to.constData()) == 0;
    }

    // The drop as the window gets it from a file manager.
    bool drop(flow::Window& w, const QList<QByteArray>& names) {
        QByteArray list;
        for (const QByteArray& n : names)
            list += "file://" + (QFile::encodeName(dir_.path()) + '/' + n).toPercentEncoding("/") + "\r\n";
        QMimeData data;
        data.setData("text/uri-list", list);
        const QPoint at(240, 40);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.w.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.w.get(), &dropped);
        QCoreApplication::sendPostedEvents(w.w.get(), QEvent::MetaCall);
        return dropped.isAccepted();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(flow::makeTone(dir_.filePath("t1.wav"), 440, 0.5));
        QVERIFY(place(dir_.filePath("t1.wav"), "caf\xe9 latin1.wav"));
        QVERIFY(flow::makeFake(dir_.filePath("t2.wav")));
        QVERIFY(place(dir_.filePath("t2.wav"), "na\xefve bad.wav"));
        QVERIFY(flow::makeTone(dir_.filePath("good.wav"), 660, 0.5));
    }

    void dropped_data() {
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<int>("loaded");
        const QString cafe = QString::fromUtf8("caf\u00e9 latin1.wav");
        const QString naive = QString::fromUtf8("na\u00efve bad.wav");
        QTest::newRow("latin-1 name, then good") << QList<QByteArray>{"caf\xe9 latin1.wav", "good.wav"}
                                                 << "A = " + cafe + "\rB = good.wav\r" << 0 << 2;
        QTest::newRow("good, then latin-1 name") << QList<QByteArray>{"good.wav", "caf\xe9 latin1.wav"}
                                                 << "A = good.wav\rB = " + cafe + "\r" << 0 << 2;
        QTest::newRow("latin-1 name, not sound, then good")
            << QList<QByteArray>{"na\xefve bad.wav", "good.wav"}
            << "A = good.wav\rfile '" + naive + "' not valid!\rplease try again" << 1 << 1;
    }
    void dropped() {
        QFETCH(QList<QByteArray>, names);
        QFETCH(QString, shown);
        QFETCH(int, beeps);
        QFETCH(int, loaded);

        flow::Window w;
        QVERIFY(drop(w, names));
        QCOMPARE(w->StaticText1->text(), shown);
        QCOMPARE(w.beeps, beeps);
        QCOMPARE(int(bool(w->FileA)) + int(bool(w->FileB)), loaded);
        // What was loaded opens by its own bytes, also when played: a check
        // that went by a decoded name would find the file gone and refuse it.
        for (int slot : {1, 2}) {
            if (!(slot == 1 ? w->FileA : w->FileB))
                continue;
            w.output->takeRecording();
            w->PlayFile(slot);
            w.advance(0.2);
            const std::vector<float> heard = w.output->takeRecording();
            QCOMPARE(w.beeps, beeps); // no new beep
            QVERIFY(std::any_of(heard.begin(), heard.end(), [](float x) { return std::abs(x) > 0.05f; }));
            w->MoviePlayer1->stop();
            w.advance(0.05);
        }
    }
};

QTEST_MAIN(TestNames)
#include "tst_names.moc"
