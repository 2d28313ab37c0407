#include "window/pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace pictures {

namespace {

// Indexed by Picture, so the order must match the enum: kPfeilli2 is 4 and gives "Pfeil_li 2".
constexpr std::array<const char*, kCount> kFileNames = {
    "Smily 0.gif", "Smily 1.gif", "Smily 2.gif", "Smily 3.gif", "Pfeil_li 2", "Pfeil_re2", "Sonivara-Icon",
};

// The program's own shelf, looking where the program is.
Shelf& programShelf() {
    static Shelf shelf(DefaultFolders(), qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    return shelf;
}

} // namespace

QStringList DefaultFolders() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    return {exeDir + QStringLiteral("/resources"), exeDir + QStringLiteral("/../share/sonivara/resources")};
}

QString FileName(Picture which, int scale) {
    QString name = QString::fromLatin1(kFileNames[which]);
    if (scale > 1) {
        const qsizetype dot = name.lastIndexOf(u'.');
        name.insert(dot < 0 ? name.size() : dot, QStringLiteral("@%1x").arg(scale));
    }
    return name;
}

Shelf::Shelf(QStringList folders, qreal devicePixelRatio)
    : folders_(std::move(folders)),
      // Qt's own lookup takes an "@2x" file from a ratio of 1.25 on as well;
      // the pictures come at two sizes only.
      scale_(devicePixelRatio > 1 && qEnvironmentVariableIsEmpty("QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING") ? 2
                                                                                                        : 1) {
}

QPixmap Shelf::get(Picture which) {
    QPixmap& pm = held_[which];
    if (!pm.isNull())
        return pm;
    for (const QString& folder : folders_) {
        for (int scale = scale_; scale >= 1; --scale) {
            const QString path = QDir(folder).filePath(FileName(which, scale));
            // No format given: names without an extension are recognised by content.
            if (QFileInfo(path).isFile() && pm.load(path)) {
                pm.setDevicePixelRatio(scale);
                return pm;
            }
        }
    }
    return {};
}

} // namespace pictures

QPixmap Smily0() {
    return pictures::programShelf().get(pictures::kSmily0);
}
QPixmap Smily1() {
    return pictures::programShelf().get(pictures::kSmily1);
}
QPixmap Smily2() {
    return pictures::programShelf().get(pictures::kSmily2);
}
QPixmap Smily3() {
    return pictures::programShelf().get(pictures::kSmily3);
}
QPixmap Pfeilli2() {
    return pictures::programShelf().get(pictures::kPfeilli2);
}
QPixmap Pfeilre2() {
    return pictures::programShelf().get(pictures::kPfeilre2);
}
QPixmap SonivaraIcon() {
    return pictures::programShelf().get(pictures::kSonivaraIcon);
}
