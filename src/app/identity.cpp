#include "app/identity.h"

#include "window/pictures.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace identity {

void Apply() {
    // The class part of WM_CLASS; the desktop entry's StartupWMClass names it.
    QCoreApplication::setApplicationName(QStringLiteral("sonivara"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONIVARA_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sonivara"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
    QApplication::setWindowIcon(ProgramIcon());
}

QIcon ProgramIcon() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString file = QStringLiteral("apps/%1.png").arg(QString::fromLatin1(kDesktopId));
    for (const QString& root :
         {exeDir + QStringLiteral("/icons/hicolor"), exeDir + QStringLiteral("/../share/icons/hicolor")}) {
        QIcon icon;
        // Each size is drawn for itself, so the small ones stay sharp; the
        // window system gets all of them and picks.
        for (const QFileInfo& sizeDir : QDir(root).entryInfoList({QStringLiteral("*x*")}, QDir::Dirs)) {
            const QString path = QDir(sizeDir.filePath()).filePath(file);
            const int side = sizeDir.fileName().section(u'x', 0, 0).toInt();
            if (side > 0 && QFileInfo(path).isFile())
                icon.addFile(path, QSize(side, side));
        }
        if (!icon.availableSizes().isEmpty())
            return icon;
    }
    return QIcon(SonivaraIcon());
}

} // namespace identity
