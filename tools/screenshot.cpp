// Shows the real main window in the middle of a test, for the screenshots in
// the metainfo: two files dropped and nine votes given, seven of them right.
// Prints "ready" once the window shows that state and stays until
// it is ended, or for a minute at most. tools/screenshots.sh takes the
// pictures under Xvfb.
// Usage: sonivara-screenshot [--dark] FILE_A FILE_B
#include "app/identity.h"
#include "app/windows.h"
#include "audio/audiotypes.h"
#include "window/fenster1.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

// The usual dark scheme of Qt desktops (Fusion with a dark palette, as
// qt6ct's dark schemes give it).
QPalette darkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xee, 0xee, 0xee);
    const QColor disabled(0x7f, 0x7f, 0x7f), highlight(0x2a, 0x82, 0xda);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, highlight);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::PlaceholderText, disabled);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Light, window);
    return p;
}

// Played by the keys, as a listener would: x plays X, the arrows vote. The
// last vote is right, so the smiley answers it.
void playTrials(Fenster1* w) {
    const QString voteA(QChar(28)), voteB(QChar(29));
    // Votes 3 and 7 are wrong, the rest right.
    for (int trial = 1; trial <= 9; ++trial) {
        w->KeyDown(QStringLiteral("x"));
        const bool right = trial != 3 && trial != 7;
        w->KeyDown((w->xvalue == 1) == right ? voteA : voteB);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    identity::Apply();
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--dark")) {
        args.removeFirst();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: sonivara-screenshot [--dark] FILE_A FILE_B\n");
        return 2;
    }
    AudioTypes::Init();
    auto* w = Windows::Lookup<Fenster1>(Windows::kFenster1);
    w->show();
    QTimer::singleShot(500, w, [w, args] {
        w->DropObject({QUrl::fromLocalFile(args[0]), QUrl::fromLocalFile(args[1])});
        // The files are opened after the drop returns; the test can start once both are in.
        auto* poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, w, [w, poll] {
            if (!w->files)
                return;
            poll->deleteLater();
            playTrials(w);
            QTimer::singleShot(800, w, [] {
                std::printf("ready\n");
                std::fflush(stdout);
            });
        });
        poll->start(50);
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    const int code = QApplication::exec();
    Windows::Release();
    AudioTypes::Release();
    return code;
}
