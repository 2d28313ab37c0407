// The program as a screen reader meets it: started like the real one, with
// the two files it is given on the command line dropped on it by this host,
// so that nothing needs a mouse or a drag.
#include "app/app.h"
#include "app/identity.h"
#include "app/windows.h"
#include "audio/audiotypes.h"
#include "window/fenster1.h"
#include "window/menubar1.h"

#include <QUrl>

int main(int argc, char** argv) {
    AudioTypes::Init();
    App app(argc, argv);
    identity::Apply();
    auto* w = Windows::Lookup<Fenster1>(Windows::kFenster1);
    QList<QUrl> files;
    for (int i = 1; i < argc; ++i)
        files << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    if (!files.isEmpty())
        w->DropObject(files);
    const int code = App::exec();
    Windows::Release();
    AudioTypes::Release();
    MenuBar1::Release();
    return code;
}
