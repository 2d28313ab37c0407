#include "app/aboutfenster.h"

#include "app/windows.h"
#include "widgets/controls.h"
#include "widgets/windowtitle.h"
#include "window/pictures.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// A plain widget window is a bare pane to a screen reader; this one is a
// dialog, and is announced as one when it opens.
QAccessibleInterface* aboutAccessible(const QString& className, QObject* object) {
    // Qt also asks the factory about widgets of other classes. The name test picks out this
    // window, and null leaves the rest to Qt's other factories.
    if (className == QLatin1String("AboutFenster") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    return nullptr;
}

// The two texts were laid out for a desktop whose font is narrower than
// any of Debian's: at 12 px DejaVu Sans, Noto Sans and Cantarell all run
// past the bottom of both labels. Each text is set in the largest size at
// which it shows whole, but never below 9 px: there these fonts are still
// legible on a 96-dpi screen (an x-height of five pixels), and each of them
// needs no less than 11 px here, which leaves room for a wider font.
constexpr int kSmallestTextPixels = 9;

} // namespace

QString AboutFenster::GermanText() {
    return QStringLiteral(
        "Dieser Test vergleicht zwei ähnliche Musikdateien (WAV, AIFF, MP3 etc. aber auch Tonspuren von "
        "Quicktime-mov's) mit eine zufälligen Auswahl einer der Beiden. So sollen auch kleine akustische "
        "Unterschiede  auf ihre Stichhaltigkeit überprüft werden. Anwendung können Klangvergleiche, aber "
        "auch "
        "z.B. Datenreduktionsartefakte (MP3) sein.\r"
        "\r"
        "Ziehen Sie zwei Dateien in das Fester (über \"clear\" kann die Liste gelöscht werden) und hören "
        "sich "
        "die Versionen an. Wenn Sie meinen sicher zu sein, stimmen Sie mit den Pfeiltasten ab. Danach wird "
        "das "
        "X wieder neu gewürfelt.\r"
        "\r"
        "Das Programm kann auch über die Tastatur gesteuert werden:\r"
        "Leertaste = Start / Stopp\r"
        "a  = Play A            < oder Pfeil Links   = Auswahl A\r"
        "b  = Play B            > oder Pfeil Rechts = Auswahl B\r"
        "x  = Play X             r = Reset            c = Clear");
}

QString AboutFenster::EnglishText() {
    return QStringLiteral(
        "This Test compares two similar music files (WAV, AIFF, MP3 etc. but also the soundtrack of "
        "Quicktime-mov's) with a random choice of both. Thus even small differences can be nailed down to "
        "audiability. This is especially usefull when comparing compression artefacts of web-audio (mp3) or "
        "sound-alteration in mastering etc.\r"
        "\r"
        "Drag two files to the window (\"clear\" will remove the list) and listen to the two versions and "
        "then "
        "to \"X\". If you are sure which is it, make your vote. X will be chosen new after each vote.\r"
        "\r"
        "You can use keyboard equivalents:\r"
        "space bar = start / stop\r"
        "a  = Play A            < or left arrow   = Auswahl A\r"
        "b  = Play B            > or right arrow = Auswahl B\r"
        "x  = Play X             r = reset            c = clear");
}

AboutFenster::AboutFenster(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    // installFactory returns void, so the comma expression gives the static a value; its
    // initialiser runs once, however many windows are built. Registered before show(), so the
    // dialog role is known when the window opens.
    static const bool accessibleRegistered = (QAccessible::installFactory(aboutAccessible), true);
    Q_UNUSED(accessibleRegistered);
    Layout();
    CreateControls();
    show();
}

void AboutFenster::Layout() {
    // Replaces the flags passed to the base constructor, so Qt::Dialog is repeated.
    // CustomizeWindowHint drops the default decorations, leaving just the title bar and close
    // button asked for here. Must precede show(), as changing the flags hides a visible widget.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    // The title stays empty; a screen reader names the window after the
    // command that opened it.
    setAccessibleName(QStringLiteral("Über Sonivara"));
    setFixedSize(480, 320);
    // Acts on close(), not on hide(). The object deletes itself then, so it has to be created with
    // new.
    setAttribute(Qt::WA_DeleteOnClose);
}

void AboutFenster::CreateControls() {
    StaticTextDe = new Label(this, true);
    StaticTextDe->setObjectName(QStringLiteral("StaticTextDe"));
    StaticTextDe->setGeometry(12, 71, 456, 229);
    StaticTextDe->setFont(SystemFont(12));
    StaticTextDe->setText(GermanText());

    // Lies in the description's lower right corner and belongs to it.
    PushButtonEng = new QPushButton(QStringLiteral("english text"), StaticTextDe);
    PushButtonEng->setObjectName(QStringLiteral("PushButtonEng"));
    PushButtonEng->setGeometry(367 - 12, 257 - 71, 93, 20);
    PushButtonEng->setAutoDefault(false);
    PushButtonEng->setFlat(true);
    PushButtonEng->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); border-radius: 9px; background: palette(button); }"
        "QPushButton:pressed { background: palette(mid); }"));
    connect(PushButtonEng, &QPushButton::clicked, this, &AboutFenster::PushButtonEng_Action);
    StaticTextDe->setFitting(kSmallestTextPixels);

    ImageWell1 = new ImageWell(this);
    ImageWell1->setObjectName(QStringLiteral("ImageWell1"));
    ImageWell1->setGeometry(12, 14, 45, 45);
    ImageWell1->setFocusPolicy(Qt::StrongFocus);
    ImageWell1->setImage(SonivaraIcon());
    ImageWell1->setAccessibleName(QStringLiteral("Sonivara"));

    StaticTextInfo = new Label(this, true);
    StaticTextInfo->setObjectName(QStringLiteral("StaticTextInfo"));
    StaticTextInfo->setGeometry(291, 14, 181, 46);
    StaticTextInfo->setFont(SystemFont(12));
    StaticTextInfo->setText(
        QStringLiteral("Sonivara V. 1.3\r© 2026 Sonivara developers\rhttps://sonivara.invalid"));
    StaticTextInfo->setFitting(kSmallestTextPixels);

    PushButton1 = new QPushButton(QStringLiteral("OK"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(367, 289, 93, 20);
    PushButton1->setAutoDefault(false);
    PushButton1->setDefault(true);
    connect(PushButton1, &QPushButton::clicked, this, &AboutFenster::PushButton1_Action);

    setTabOrder(PushButtonEng, ImageWell1);
    setTabOrder(ImageWell1, PushButton1);
}

void AboutFenster::PushButtonEng_Action() {
    // LangEng tells which text is showing, while the caption names the other one. It starts false,
    // matching the German text set in CreateControls, so the first click shows English and offers
    // "Deutsch".
    if (LangEng) {
        StaticTextDe->setText(GermanText());
        PushButtonEng->setText(QStringLiteral("english text"));
        LangEng = false;
    } else {
        StaticTextDe->setText(EnglishText());
        PushButtonEng->setText(QStringLiteral("Deutsch"));
        LangEng = true;
    }
}

void AboutFenster::PushButton1_Action() {
    hide();
}

bool AboutFenster::Event_KeyDown(const QString& key) {
    if (key == QChar(13) || key == QChar(3))
        hide();
    return false;
}

void AboutFenster::keyPressEvent(QKeyEvent* e) {
    // Return and Enter both type a CR on X11; tell them apart by the key.
    QString key = e->text();
    if (e->key() == Qt::Key_Return)
        key = QChar(13);
    else if (e->key() == Qt::Key_Enter)
        key = QChar(3);
    Event_KeyDown(key);
    QWidget::keyPressEvent(e);
}

void AboutFenster::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The native window exists now, with the name Qt gave it.
    ShowNoTitle(this);
}

void AboutFenster::closeEvent(QCloseEvent* e) {
    // Done while the object is still whole; WA_DeleteOnClose removes it after an accepted close.
    Windows::MarkClosed(this);
    QWidget::closeEvent(e);
}
