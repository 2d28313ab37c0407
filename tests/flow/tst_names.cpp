// File names as a listener meets them: each shown as it is on a line of its
// own, told apart when they must be shortened, read out whole to a screen
// reader, and opening the file they name. Names that are not UTF-8 come as a
// file manager delivers them: a URI list whose percent escapes carry the
// name's own bytes.
#include "flowfixture.h"
#include "media/api.h"
#include "recordingoutput.h"
#include "widgets/controls.h"
#include "window/movieplayer.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHelpEvent>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {

// The lines the label shows, without the marks that keep each line's
// writing direction to itself.
QStringList shownLines(Label* label) {
    return label->QLabel::text().remove(QChar(0x2068)).remove(QChar(0x2069)).split(u'\n');
}

} // namespace

class TestNames : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QList<QByteArray> made_; // names QTemporaryDir cannot remove: they are not text

    QByteArray pathOf(const QByteArray& name) const { return QFile::encodeName(dir_.path()) + '/' + name; }

    // A tone (or, for a name starting with "bad", a text that is no sound)
    // under a name given as the file system's bytes.
    bool make(const QByteArray& name) {
        const QString made = dir_.filePath(QStringLiteral("made.wav"));
        if (!(name.startsWith("bad") ? flow::makeFake(made) : flow::makeTone(made, 440, 0.3)))
            return false;
        const QByteArray to = pathOf(name);
        const qsizetype slash = to.lastIndexOf('/');
        made_ << name;
        return QDir().mkpath(QFile::decodeName(to.left(slash))) &&
               std::rename(QFile::encodeName(made).constData(), to.constData()) == 0;
    }

    // The drop as the window gets it from a file manager.
    bool drop(flow::Window& w, const QList<QByteArray>& names) {
        QByteArray list;
        for (const QByteArray& n : names)
            list += "file://" + pathOf(n).toPercentEncoding("/") + "\r\n";
        QMimeData data;
        data.setData("text/uri-list", list);
        const QPoint at(240, 40);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.w.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.w.get(), &dropped);
        return w.settle() && dropped.isAccepted();
    }

    // The label's second line, as laid out and as painted, beside an A of
    // the given name. The words must be B's, each character left of the next
    // in the label's own text layout, and the picture the rows of the grab
    // that hold the second line's ink.
    void bLine(const QByteArray& a, QImage& picture) {
        flow::Window w;
        QVERIFY(drop(w, {a, "here_B.wav"}));
        Label* label = w->StaticText1;
        QCOMPARE(shownLines(label).value(1), QStringLiteral("B = here_B.wav"));

        QTextLayout layout(QString(label->QLabel::text()).replace(u'\n', QChar::LineSeparator),
                           label->font());
        QTextOption option(label->alignment());
        option.setTextDirection(label->layoutDirection());
        option.setWrapMode(QTextOption::ManualWrap);
        layout.setTextOption(option);
        // Lines stacked on whole pixels, as a painter draws a label's text.
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->contentsRect().width());
            line.setPosition(QPointF(0, y));
            y = std::ceil(y + line.height() + QFontMetricsF(label->font()).leading());
        }
        layout.endLayout();
        QVERIFY(layout.lineCount() >= 2);
        const QTextLine second = layout.lineAt(1);
        const QString text = layout.text();
        qreal left = -1;
        for (int i = second.textStart(); i < second.textStart() + second.textLength(); ++i) {
            if (text[i].category() == QChar::Other_Format || text[i] == QChar::LineSeparator)
                continue; // the isolating marks take no room
            const qreal x = second.cursorToX(i);
            QVERIFY2(x > left, qPrintable(QStringLiteral("'%1' (at %2) is not right of what precedes it")
                                              .arg(text[i])
                                              .arg(i - second.textStart())));
            left = x;
        }

        // The grab's bands of ink rows that lie below where the layout starts
        // the second line (a descent of the first line's makes a band of its
        // own, just above it) are the B line's, the third line being empty.
        const QImage shot = label->grab().toImage();
        const qreal from = label->contentsRect().top() + label->margin() + second.y();
        int top = -1, bottom = -1, above = 0;
        for (const auto& [first, last] : flow::inkBands(shot)) {
            if ((first + last) / 2.0 < from) {
                ++above;
                continue;
            }
            top = top < 0 ? first : top;
            bottom = last;
        }
        QVERIFY2(above > 0 && top >= 0, "the grab does not show two lines");
        picture = shot.copy(0, top, shot.width(), bottom - top);
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void cleanupTestCase() {
        for (const QByteArray& name : std::as_const(made_))
            std::remove(pathOf(name).constData());
    }

    // What the label shows (line by line) and the screen reader reads for
    // two dropped names, and which file each slot plays.
    void shownAsTheyAre_data() {
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QStringList>("shown");
        const QString r(QChar(0xFFFD));
        QTest::newRow("not UTF-8, beside the name it would pass for")
            << QList<QByteArray>{"tone_\xff\xfe_A.wav", "tone_\xc3\xbf\xc3\xbe_A.wav"}
            << QStringList{"A = tone_" + r + r + "_A.wav", QString::fromUtf8("B = tone_\u00ff\u00fe_A.wav"),
                           ""};
        // Shown alike, but not the same name: no warning.
        QTest::newRow("names that differ in bytes that are no text")
            << QList<QByteArray>{"x\xff.wav", "x\xfe.wav"}
            << QStringList{"A = x" + r + ".wav", "B = x" + r + ".wav", ""};
        QTest::newRow("the same bytes in two folders")
            << QList<QByteArray>{"q\xff.wav", "sub/q\xff.wav"}
            << QStringList{"A = q" + r + ".wav", "B = q" + r + ".wav", "files have identical names!", ""};
        QTest::newRow("a right-to-left override in A's name")
            << QList<QByteArray>{"rlo_\xe2\x80\xae"
                                 "ereh_A.wav",
                                 "here_B.wav"}
            << QStringList{"A = rlo_" + r + "ereh_A.wav", "B = here_B.wav", ""};
        QTest::newRow("newline, carriage return and tab")
            << QList<QByteArray>{"two\nlines.wav", "a\rb\tc.wav"}
            << QStringList{"A = two" + r + "lines.wav", "B = a" + r + "b" + r + "c.wav", ""};
        QTest::newRow("a C1 control and a line separator")
            << QList<QByteArray>{"nel\xc2\x85.wav", "ls\xe2\x80\xa8.wav"}
            << QStringList{"A = nel" + r + ".wav", "B = ls" + r + ".wav", ""};
        QTest::newRow("not UTF-8, and no sound")
            << QList<QByteArray>{"bad na\xefve.wav", "good.wav"}
            << QStringList{"A = good.wav", "file 'bad na" + r + "ve.wav' not valid!", "please try again"};
    }
    void shownAsTheyAre() {
        QFETCH(QList<QByteArray>, names);
        QFETCH(QStringList, shown);
        for (const QByteArray& n : names)
            QVERIFY(QFile::exists(QFile::decodeName(pathOf(n))) || make(n));

        flow::Window w;
        QVERIFY(drop(w, names));

        QCOMPARE(shownLines(w->StaticText1), shown);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(w->StaticText1);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), shown.join(u'\n'));
        // What loaded opens by its own bytes, also when played: a check that
        // went by a shown name would find no such file and refuse it.
        const int beeps = w.beeps;
        QList<QByteArray> sounds = names;
        sounds.removeIf([](const QByteArray& n) { return n.startsWith("bad"); });
        for (int slot : {1, 2}) {
            const auto& file = slot == 1 ? w->FileA : w->FileB;
            if (!file)
                continue;
            QCOMPARE(file->localPath(), pathOf(sounds[slot - 1]));
            w.output->takeRecording();
            w->PlayFile(slot);
            w.advance(0.2);
            const std::vector<float> heard = w.output->takeRecording();
            QCOMPARE(w.beeps, beeps);
            QVERIFY(std::any_of(heard.begin(), heard.end(), [](float x) { return std::abs(x) > 0.05f; }));
            w->MoviePlayer1->stop();
            w.advance(0.05);
        }
    }

    // An override in A's name must not turn the B line around: that line
    // reads left to right and looks exactly as it does beside an A name
    // without one. Each grab's B line is found where its font put it: a
    // character of A's line taken from a fallback font with taller lines moves
    // it down, and that is no fault.
    void overrideStaysInItsLine() {
        QVERIFY(make("rlo_\xe2\x80\xae"
                     "ereh_A.wav") &&
                make("plain_ereh_A.wav") && make("here_B.wav"));
        QImage withOverride, without;
        bLine("rlo_\xe2\x80\xae"
              "ereh_A.wav",
              withOverride);
        QVERIFY(!withOverride.isNull());
        bLine("plain_ereh_A.wav", without);
        QVERIFY(!without.isNull());
        QCOMPARE(withOverride, without);
    }

    // Two names too long for the label keep in view where they differ, and
    // the pointer and the screen reader still get them whole.
    void longNamesToldApart_data() {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<QString>("onlyA"); // what only A's line may show
        QTest::addColumn<QString>("onlyB");
        const QByteArray stem = "Mozart_Piano_Concerto_No_21_in_C_major_K467_Andante_";
        const QByteArray end = "_2024-03-11_final_master_24bit.wav";
        QTest::newRow("in the middle")
            << stem + "take_A" + end << stem + "take_B" + end << "take_A" << "take_B";
        QTest::newRow("at the end") << stem + "take" + end << stem + "take" + end.chopped(4) + "_v2.wav"
                                    << "bit.wav"
                                    << "_v2";
        QTest::newRow("at the start") << "1" + stem + end << "2" + stem + end << "A = 1" << "B = 2";
    }
    void longNamesToldApart() {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(QString, onlyA);
        QFETCH(QString, onlyB);
        QVERIFY(make(a) && make(b));
        flow::Window w;
        w->resize(390, w->height());
        QVERIFY(drop(w, {a, b}));

        QVERIFY(w->StaticText1->isShortened());
        const QStringList lines = shownLines(w->StaticText1);
        QVERIFY2(lines[0].contains(onlyA) && !lines[1].contains(onlyA), qPrintable(lines.join(" | ")));
        QVERIFY2(lines[1].contains(onlyB) && !lines[0].contains(onlyB), qPrintable(lines.join(" | ")));
        const QFontMetrics metrics(w->StaticText1->font());
        for (const QString& line : lines)
            QVERIFY(metrics.horizontalAdvance(line) <= w->StaticText1->contentsRect().width());

        const QString whole = QString::fromUtf8(a), wholeB = QString::fromUtf8(b);
        QVERIFY(w->StaticText1->accessibleName().contains(whole));
        QVERIFY(w->StaticText1->accessibleName().contains(wholeB));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
        const QPoint at(10, 10);
        QHelpEvent tip(QEvent::ToolTip, at, w->StaticText1->mapToGlobal(at));
        QCoreApplication::sendEvent(w->StaticText1, &tip);
        QTRY_VERIFY(QToolTip::isVisible());
        QTextDocument tipShown;
        tipShown.setHtml(QToolTip::text());
        const QString tipText = tipShown.toPlainText();
        QVERIFY2(tipText.contains(whole) && tipText.contains(wholeB), qPrintable(tipText));
        QVERIFY2(tipText.startsWith("Drag area:\ndrag files to compare here\n"), qPrintable(tipText));
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestNames)
#include "tst_names.moc"
