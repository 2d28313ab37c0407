#include "app/app.h"
#include "app/commandline.h"
#include "app/enginestart.h"
#include "app/identity.h"
#include "app/selfcheck.h"
#include "app/windows.h"
#include "audio/audiotypes.h"
#include "media/api.h"
#include "window/menubar1.h"
#include "window/opening.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Answered before Qt starts, so they need no display.
    if (const auto answer = commandline::Answer(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    AudioTypes::Init();
    App app(argc, argv);
    identity::Apply();
    enginestart::AfterFirstPaint(Windows::Lookup(QString::fromLatin1(Windows::kFenster1)));
    selfcheck::RunIfAsked();
    const int code = App::exec();
    Windows::Release();
    // A file still held by the kernel (a network mount that no longer
    // answers) keeps the engine in use: the program ends here, rather than
    // wait for it or pull the engine away beneath it. Nothing plays while a
    // drop opens its files, so no sound is cut short.
    if (Opening::LeftRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    // The players went with the windows; what still sounds fades out here.
    media::releaseEngine();
    AudioTypes::Release();
    MenuBar1::Release();
    return code;
}
