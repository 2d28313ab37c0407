#include "window/menubar1.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace {

QPointer<MenuBar1>& instance() {
    static QPointer<MenuBar1> bar;
    return bar;
}

QMenu* newMenu(QMenuBar* bar, const char* name, const QString& text) {
    auto* menu = new QMenu(text, bar);
    menu->setObjectName(QString::fromUtf8(name));
    bar->addMenu(menu);
    return menu;
}

// Ctrl stands for the Command key of the stored shortcuts.
QAction* addItem(QMenu* menu, const char* name, const QString& text, const char* shortcut = nullptr,
                 bool autoEnable = true) {
    auto* item = new QAction(menu);
    item->setObjectName(QString::fromUtf8(name));
    // "-" stands for a separator line; the line carries no text of its own.
    if (text == u"-")
        item->setSeparator(true);
    else
        item->setText(text);
    if (shortcut)
        item->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    // Nothing ever enables an item in code: one that is not enabled by
    // itself stays disabled.
    item->setEnabled(autoEnable);
    menu->addAction(item);
    return item;
}

} // namespace

MenuBar1* MenuBar1::Instance() {
    if (!instance())
        instance() = new MenuBar1();
    return instance();
}

void MenuBar1::Release() {
    delete instance().data();
}

MenuBar1::MenuBar1() {
    setObjectName(QStringLiteral("MenuBar1"));
    Untitled1();
    Untitled2();
}

// Every menu and item has a mnemonic, so the menus are reached without a mouse
// (Alt with the underlined letter, or F10); the texts read the same.
void MenuBar1::Untitled1() {
    QMenu* ablage = newMenu(this, "Ablage", QStringLiteral("&Ablage"));
    addItem(ablage, "AblageSchließen", QStringLiteral("&Schließen"), "Ctrl+W");
    addItem(ablage, "AblageBeenden", QStringLiteral("&Beenden"), "Ctrl+Q")->setMenuRole(QAction::QuitRole);
    addItem(ablage, "UntitledSeparator", QStringLiteral("-"));
    addItem(ablage, "AblageUeber", QStringLiteral("&Über Sonivara"))->setMenuRole(QAction::AboutRole);
}

void MenuBar1::Untitled2() {
    QMenu* edit = newMenu(this, "UntitledMenu0", QStringLiteral("&Bearbeiten"));
    addItem(edit, "EditUndo", QStringLiteral("&Undo"), "Ctrl+Z");
    addItem(edit, "UntitledMenu1", QStringLiteral("-"));
    addItem(edit, "EditCut", QStringLiteral("&Ausschneiden"), "Ctrl+X");
    addItem(edit, "EditCopy", QStringLiteral("&Kopieren"), "Ctrl+C");
    addItem(edit, "EditPaste", QStringLiteral("&Einfügen"), "Ctrl+V");
    addItem(edit, "EditClear", QStringLiteral("&Löschen"), nullptr, false);
}
