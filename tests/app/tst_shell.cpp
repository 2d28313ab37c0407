#include "app/aboutfenster.h"
#include "app/windows.h"
#include "audio/audiotypes.h"
#include "widgets/controls.h"
#include "window/fenster1.h"
#include "window/menubar1.h"
#include "window/pictures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The text as a word-wrapped label of this width draws it, in black on
// white: the lowest row that holds ink, and whether any lies on the place
// given (none: an empty rectangle).
struct Ink {
    int bottom = -1;
    bool onButton = false;
};
Ink inkOf(const QString& shown, const QFont& font, int width, const QRect& place) {
    QLabel probe;
    probe.setTextFormat(Qt::PlainText);
    probe.setWordWrap(true);
    probe.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    probe.setFont(font);
    QPalette p = probe.palette();
    p.setColor(QPalette::WindowText, Qt::black);
    probe.setPalette(p);
    probe.setText(shown);
    probe.resize(width, 1000);
    QImage image(probe.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    probe.render(&image, QPoint(), QRegion(), {});
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                ink.bottom = y;
                ink.onButton = ink.onButton || place.contains(x, y);
            }
    return ink;
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT

    std::unique_ptr<Fenster1> w;
    // Exit codes in the order the quit service received them. A list rather than a flag lets a
    // test tell one quit, {0}, from a repeated one, {0, 0}.
    QList<int> quits;

    // aboutKeys uses the result without choosing the about command first, so the lookup has to
    // deliver a window there even though nothing has shown one.
    static AboutFenster* about() { return Windows::Lookup<AboutFenster>(Windows::kAboutFenster); }

    // Closes the about window with its close box and lets Qt delete it.
    static void closeAbout(AboutFenster* a) {
        // The guard turns null when the window is destroyed. Deletion may come only when events
        // are processed, hence the polling check at the end. A failed check returns from this
        // helper alone: the calling test is marked as failed but continues.
        QPointer<AboutFenster> gone(a);
        QVERIFY(a->close());
        QTRY_VERIFY(gone.isNull());
    }

private slots:
    // Runs once, before init builds the first window, so the file types are registered by then.
    void initTestCase() { AudioTypes::Init(); }
    void init() {
        Services services;
        services.quit = [this](int code) { quits << code; };
        w = std::make_unique<Fenster1>(services);
        // Cleared after the new window is built, so a test starts from an empty list whatever
        // construction or the previous window's end may have recorded.
        quits.clear();
    }
    // The quit service writes to quits, and quits is declared after w, so it would be destroyed
    // first. Destroying the window here, while the test object is whole, keeps the service's
    // target alive.
    void cleanup() { w.reset(); }

    // The menu and item columns hold object names, the text column what the user reads:
    // "UntitledMenu0" is the menu shown as "Bearbeiten". Separators are listed with "-" as their
    // text.
    void menus_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("enabled");
        // clang-format off
        QTest::newRow("Schließen")    << "Ablage"        << "AblageSchließen"   << "Schließen"     << "Ctrl+W" << true;
        QTest::newRow("Beenden")      << "Ablage"        << "AblageBeenden"     << "Beenden"       << "Ctrl+Q" << true;
        QTest::newRow("separator")    << "Ablage"        << "UntitledSeparator" << "-"             << ""       << true;
        QTest::newRow("Über")         << "Ablage"        << "AblageUeber"       << "Über Sonivara" << ""       << true;
        QTest::newRow("Undo")         << "UntitledMenu0" << "EditUndo"          << "Undo"          << "Ctrl+Z" << true;
        QTest::newRow("separator 2")  << "UntitledMenu0" << "UntitledMenu1"     << "-"             << ""       << true;
        QTest::newRow("Ausschneiden") << "UntitledMenu0" << "EditCut"           << "Ausschneiden"  << "Ctrl+X" << true;
        QTest::newRow("Kopieren")     << "UntitledMenu0" << "EditCopy"          << "Kopieren"      << "Ctrl+C" << true;
        QTest::newRow("Einfügen")     << "UntitledMenu0" << "EditPaste"         << "Einfügen"      << "Ctrl+V" << true;
        // The one row that expects a disabled item.
        QTest::newRow("Löschen")      << "UntitledMenu0" << "EditClear"         << "Löschen"       << ""       << false;
        // clang-format on
    }
    void menus() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(bool, enabled);
        QCOMPARE(w->menuBar(), MenuBar1::Instance());
        auto* m = w->menuBar()->findChild<QMenu*>(menu);
        QVERIFY(m);
        auto* a = m->findChild<QAction*>(item);
        QVERIFY(a);
        // Being a child object of the menu does not put an action into it, so its presence in the
        // menu's own list is checked separately.
        QVERIFY(m->actions().contains(a));
        // The text reads as stored; only its mnemonic is underlined.
        QCOMPARE(a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove(u'&'), text);
        // An empty string makes an empty key sequence, so rows without a shortcut check that the
        // item has none.
        QCOMPARE(a->shortcut(), QKeySequence(shortcut));
        QCOMPARE(a->isEnabled(), enabled);
    }

    // Each menu and each item of a menu has a mnemonic of its own.
    void mnemonics() {
        // Gives the mnemonic of each action that is not a separator, as text; an item without one
        // yields an empty string, which the check below rejects.
        auto keysOf = [](const QList<QAction*>& actions) {
            QStringList keys;
            for (QAction* a : actions)
                if (!a->isSeparator())
                    keys << QKeySequence::mnemonic(a->text()).toString();
            return keys;
        };
        // Mnemonics need to differ only within one list: the menu bar is one, each menu another.
        // So B can open "Bearbeiten" in the bar and choose "Beenden" inside "Ablage".
        QList<QList<QAction*>> lists{w->menuBar()->actions()};
        for (QAction* menu : w->menuBar()->actions())
            lists << menu->menu()->actions();
        for (const QList<QAction*>& actions : lists) {
            const QStringList keys = keysOf(actions);
            QVERIFY2(!keys.contains(QString()), qPrintable(keys.join(u' ')));
            // A set drops duplicates: two items sharing a letter would make it smaller than the
            // list.
            QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
        }
    }

    // The menus without a mouse: Alt with a letter opens its menu, and so
    // does F10 for the first; in an open menu a letter chooses its item.
    void menusByKeyboard_data() {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+A") << QKeyCombination(Qt::AltModifier, Qt::Key_A) << "Ablage";
        QTest::newRow("Alt+B") << QKeyCombination(Qt::AltModifier, Qt::Key_B) << "UntitledMenu0";
        QTest::newRow("F10") << QKeyCombination(Qt::Key_F10) << "Ablage";
        QTest::newRow("Alt, then Down") << QKeyCombination(Qt::Key_Alt) << "Ablage";
    }
    void menusByKeyboard() {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, menu);
        w->activateWindow();
        // Key handling for menus depends on the active window, so keys are sent only once the
        // window system has made it active.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto* m = w->menuBar()->findChild<QMenu*>(menu);
        if (key.key() == Qt::Key_Alt) { // Alt alone enters the menu bar; Down opens the menu
            QTest::keyPress(w.get(), Qt::Key_Alt);
            QTest::keyRelease(w.get(), Qt::Key_Alt);
            QTest::keyClick(w->menuBar(), Qt::Key_Down);
        } else {
            QTest::keyClick(w.get(), key.key(), key.keyboardModifiers());
        }
        QTRY_VERIFY(m->isVisible());
        // Closes the menu again, so no open popup is left to take the keys of the next row.
        QTest::keyClick(m, Qt::Key_Escape);
        QTRY_VERIFY(!m->isVisible());
        QVERIFY(!w->PushButtonA->isDefault()); // Alt+A is not the key "a", which plays A
    }
    void itemByLetter() {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_F10);
        auto* m = w->menuBar()->findChild<QMenu*>("Ablage");
        QTRY_VERIFY(m->isVisible());
        QTest::keyClick(m, Qt::Key_B); // "Beenden"
        // Polled, because the quit may follow the key press only after further events.
        QTRY_COMPARE(quits, QList<int>({0}));
    }

    // Where menus() looks items up by name, this test fixes the order and completeness: an extra,
    // missing or moved entry changes the list.
    void menuOrder() {
        QStringList menus, ablage, edit;
        for (QAction* a : w->menuBar()->actions())
            menus << QString(a->text()).remove(u'&');
        QCOMPARE(menus, QStringList({"Ablage", "Bearbeiten"}));
        for (QAction* a : w->menuBar()->findChild<QMenu*>("Ablage")->actions())
            ablage << a->objectName();
        QCOMPARE(ablage,
                 QStringList({"AblageSchließen", "AblageBeenden", "UntitledSeparator", "AblageUeber"}));
        for (QAction* a : w->menuBar()->findChild<QMenu*>("UntitledMenu0")->actions())
            edit << a->objectName();
        QCOMPARE(edit,
                 QStringList({"EditUndo", "UntitledMenu1", "EditCut", "EditCopy", "EditPaste", "EditClear"}));
    }

    // Every way out ends the program with 0.
    void quitPaths_data() {
        // The column holds one of three things: "close", a key sequence starting with "Ctrl+", or
        // otherwise the object name of a menu item. quitPaths picks the way to act by that form.
        QTest::addColumn<QString>("how");
        QTest::newRow("Schließen") << "AblageSchließen";
        QTest::newRow("Beenden") << "AblageBeenden";
        QTest::newRow("Ctrl+W") << "Ctrl+W";
        QTest::newRow("Ctrl+Q") << "Ctrl+Q";
        QTest::newRow("close box") << "close";
    }
    void quitPaths() {
        QFETCH(QString, how);
        if (how == u"close") {
            w->close();
        } else if (how.startsWith(u"Ctrl+")) {
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            QTest::keySequence(w.get(), QKeySequence(how));
        } else {
            w->menuBar()->findChild<QAction*>(how)->trigger();
        }
        // Exactly one 0: a path that asked to quit twice would fail as well.
        QCOMPARE(quits, QList<int>({0}));
    }

    // The edit items and the about command do not quit.
    void otherItemsDoNotQuit() {
        // "EditClear" is left out because it is disabled, and triggering a disabled action does
        // nothing, so it would prove nothing.
        for (const char* item : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "AblageUeber"})
            w->menuBar()->findChild<QAction*>(item)->trigger();
        QVERIFY(quits.isEmpty());
        closeAbout(about());
    }

    void mainWindowLookup() {
        auto* first = Windows::Lookup<Fenster1>(Windows::kFenster1);
        QCOMPARE(first, w.get());
        QCOMPARE(Windows::Lookup(QStringLiteral("Nothing.Nothing")), nullptr);
    }

    // Each description is shown as stored: its nine lines, nothing dropped
    // or added between them.
    void aboutShowsEachLine() {
        w->menuBar()->findChild<QAction*>("AblageUeber")->trigger();
        AboutFenster* a = about();
        // The first turn sees the German text; the click at its end switches languages, so the
        // second turn checks the English one.
        for (int turn = 0; turn < 2; ++turn) {
            const QString stored = a->StaticTextDe->text();
            // The qualified call reads the text the label really draws, with line feeds, while the
            // class's own text() gives the stored form with carriage returns. The isolate marks
            // are removed before comparing.
            const QString shown =
                a->StaticTextDe->QLabel::text().remove(QChar(0x2068)).remove(QChar(0x2069)); // line isolates
            QCOMPARE(shown.split(u'\n'), stored.split(u'\r'));
            QCOMPARE(shown.split(u'\n').size(), 9);
            a->PushButtonEng->click();
        }
        closeAbout(a);
    }

    // Each text of the about window shows whole: the description in either
    // language and the information with its web address, descenders and
    // all, in the default fonts of Debian's desktops and in a larger one. A
    // text is set in the label's font where that fits, else in the largest
    // size that fits, never below 9 px. Judged on the text as drawn: set in
    // the shown font on a label as wide as the label and without a bottom,
    // its ink must end within the label's height and leave the language
    // button's place bare, and one pixel larger it would not.
    void aboutTextsShowWhole_data() {
        QTest::addColumn<QString>("family"); // empty: the desktop's, as the window sets it
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("english");
        const QList<std::pair<const char*, int>> fonts{
            {"", 12}, {"DejaVu Sans", 12}, {"Noto Sans", 12}, {"Cantarell", 12}, {"DejaVu Sans", 16}};
        for (const auto& [family, pixels] : fonts)
            for (bool english : {false, true})
                QTest::addRow("%s %d px, %s", *family ? family : "desktop", pixels,
                              english ? "English" : "German")
                    << QString::fromLatin1(family) << pixels << english;
    }
    void aboutTextsShowWhole() {
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, english);
        w->menuBar()->findChild<QAction*>("AblageUeber")->trigger();
        AboutFenster* a = about();
        QVERIFY(QTest::qWaitForWindowExposed(a));
        if (english)
            a->PushButtonEng->click();
        for (Label* label : {a->StaticTextDe, a->StaticTextInfo}) {
            if (!family.isEmpty()) {
                QFont f(family);
                f.setPixelSize(pixels);
                if (QFontInfo(f).family() != family) {
                    // A font set of the test run's own may leave it out on purpose.
                    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
                        QSKIP("the font set of this run has no such family");
                    QFAIL(qPrintable(family + " is not installed"));
                }
                label->setFont(f);
            }
            QCOMPARE(label->givenFont().pixelSize(), pixels);
            const int shown = label->font().pixelSize();
            QVERIFY2(shown >= 9 && shown <= pixels, qPrintable(QString::number(shown)));
            QRect button; // where the language button lies on the label
            if (label == a->StaticTextDe)
                button = a->PushButtonEng->geometry();
            const auto drawn = [&](int px) {
                QFont f = label->font();
                f.setPixelSize(px);
                return inkOf(label->QLabel::text(), f, label->width(), button);
            };
            const Ink ink = drawn(shown);
            QVERIFY2(ink.bottom < label->height(), qPrintable(QStringLiteral("%1 px: ink down to %2 of %3")
                                                                  .arg(shown)
                                                                  .arg(ink.bottom)
                                                                  .arg(label->height())));
            QVERIFY2(!ink.onButton, qPrintable(QStringLiteral("%1 px: text under the button").arg(shown)));
            // Qt's own measure of the label agrees.
            QVERIFY(label->heightForWidth(label->width()) <= label->height());
            if (shown < pixels) {
                const Ink larger = drawn(shown + 1);
                QVERIFY2(larger.bottom >= label->height() || larger.onButton,
                         qPrintable(QStringLiteral("%1 px would fit too").arg(shown + 1)));
            }
        }
        closeAbout(a);
    }

    // Chosen again while the about window is open behind the main window, the
    // command brings that window to the front with the focus.
    void aboutAgainComesToFront() {
        auto* item = w->menuBar()->findChild<QAction*>("AblageUeber");
        item->trigger();
        AboutFenster* a = about();
        QVERIFY(QTest::qWaitForWindowExposed(a));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Makes sure the about window really is behind, or the second trigger would have nothing
        // to prove.
        QVERIFY(!a->isActiveWindow());

        item->trigger();

        QCOMPARE(about(), a);
        QVERIFY(QTest::qWaitForWindowActive(a));
        // Focus can arrive later than activation and may be null meanwhile, hence the guard and
        // the polling.
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr,
                     static_cast<QWidget*>(a));
        closeAbout(a);
    }

    // Shown, toggled, put away and brought back; closed and built anew.
    void aboutCycle() {
        w->menuBar()->findChild<QAction*>("AblageUeber")->trigger();
        AboutFenster* a = about();
        QVERIFY(a->isVisible());
        QCOMPARE(a->size(), QSize(480, 320));
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(a->minimumSize(), a->maximumSize());
        QVERIFY(a->windowTitle().isEmpty());
        QVERIFY(!a->ImageWell1->image().isNull());
        QCOMPARE(a->StaticTextInfo->text(),
                 QStringLiteral("Sonivara V. 1.3\r© 2026 Sonivara developers\rhttps://sonivara.invalid"));
        QCOMPARE(a->StaticTextDe->text(), AboutFenster::GermanText());
        QCOMPARE(a->PushButtonEng->text(), QStringLiteral("english text"));
        QCOMPARE(a->PushButtonEng->parentWidget(), a->StaticTextDe);

        a->PushButtonEng->click();
        QCOMPARE(a->StaticTextDe->text(), AboutFenster::EnglishText());
        QCOMPARE(a->PushButtonEng->text(), QStringLiteral("Deutsch"));
        QVERIFY(a->LangEng);
        a->PushButtonEng->click();
        QCOMPARE(a->StaticTextDe->text(), AboutFenster::GermanText());
        QCOMPARE(a->PushButtonEng->text(), QStringLiteral("english text"));
        // This third click leaves the window in English, so that the hiding and showing below can
        // prove the language is kept.
        a->PushButtonEng->click();

        // OK hides; the next about command shows the same window, still in English.
        a->PushButton1->click();
        QVERIFY(!a->isVisible());
        w->menuBar()->findChild<QAction*>("AblageUeber")->trigger();
        QCOMPARE(about(), a);
        QVERIFY(a->isVisible());
        QCOMPARE(a->StaticTextDe->text(), AboutFenster::EnglishText());
        QCOMPARE(a->PushButtonEng->text(), QStringLiteral("Deutsch"));

        // The close box ends it; the next one starts in German.
        closeAbout(a);
        w->menuBar()->findChild<QAction*>("AblageUeber")->trigger();
        // Not compared with the old pointer, since a new window may get the same address; the
        // German text and the cleared LangEng show that it is new.
        AboutFenster* b = about();
        QVERIFY(b && b->isVisible());
        QCOMPARE(b->StaticTextDe->text(), AboutFenster::GermanText());
        QVERIFY(!b->LangEng);
        closeAbout(b);
    }

    void aboutKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("hides");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("a") << int(Qt::Key_A) << false;
    }
    void aboutKeys() {
        QFETCH(int, key);
        QFETCH(bool, hides);
        AboutFenster* a = about();
        a->show();
        QVERIFY(QTest::qWaitForWindowExposed(a));
        QSignalSpy ok(a->PushButton1, &QAbstractButton::clicked);
        QSignalSpy language(a->PushButtonEng, &QAbstractButton::clicked);
        QTest::keyClick(a, Qt::Key(key));
        // Return and Enter hide the window; Escape and a letter leave it open.
        QCOMPARE(a->isVisible(), !hides);
        // Also with the focus on the language button: the window acts on the
        // key, and neither button is pressed by it as well.
        a->show();
        // Focus on the button gives it the first chance at the key, which is how Return could
        // press it and switch the language.
        a->PushButtonEng->setFocus();
        QTest::keyClick(a->PushButtonEng, Qt::Key(key));
        QCOMPARE(a->isVisible(), !hides);
        // The spies were set before the first key, so these zeros cover both rounds: the window
        // was hidden without a click on OK.
        QCOMPARE(language.count(), 0);
        QCOMPARE(ok.count(), 0);
        QCOMPARE(a->StaticTextDe->text(), AboutFenster::GermanText());
        closeAbout(a);
    }
};

// Widgets need a QApplication, which this main function creates.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
