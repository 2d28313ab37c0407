#include "app/app.h"
#include "app/selfcheck.h"
#include "app/windows.h"
#include "audio/audiotypes.h"
#include "window/menubar1.h"

int main(int argc, char** argv) {
    AudioTypes::Init();
    App app(argc, argv);
    Windows::Lookup(QString::fromLatin1(Windows::kFenster1));
    selfcheck::RunIfAsked();
    const int code = App::exec();
    Windows::Release();
    AudioTypes::Release();
    MenuBar1::Release();
    return code;
}
