#include "window/pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <array>

namespace {

enum Picture { kSmily0, kSmily1, kSmily2, kSmily3, kPfeilli2, kPfeilre2, kSonivaraIcon, kCount };

constexpr std::array<const char*, kCount> kFileNames = {
    "Smily 0.gif", "Smily 1.gif", "Smily 2.gif", "Smily 3.gif", "Pfeil_li 2", "Pfeil_re2", "Sonivara-Icon",
};

QString& folderOverride() {
    static QString folder;
    return folder;
}

std::array<QPixmap, kCount>& held() {
    static std::array<QPixmap, kCount> pictures;
    return pictures;
}

QStringList searchFolders() {
    if (!folderOverride().isEmpty())
        return {folderOverride()};
    const QString exeDir = QCoreApplication::applicationDirPath();
    return {exeDir + QStringLiteral("/resources"), exeDir + QStringLiteral("/../share/sonivara/resources")};
}

QPixmap picture(Picture which) {
    QPixmap& pm = held()[which];
    if (!pm.isNull())
        return pm;
    for (const QString& folder : searchFolders()) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(kFileNames[which]));
        // No format given: names without an extension are recognised by content.
        if (QFileInfo(path).isFile() && pm.load(path))
            return pm;
    }
    return {};
}

} // namespace

QPixmap Smily0() {
    return picture(kSmily0);
}
QPixmap Smily1() {
    return picture(kSmily1);
}
QPixmap Smily2() {
    return picture(kSmily2);
}
QPixmap Smily3() {
    return picture(kSmily3);
}
QPixmap Pfeilli2() {
    return picture(kPfeilli2);
}
QPixmap Pfeilre2() {
    return picture(kPfeilre2);
}
QPixmap SonivaraIcon() {
    return picture(kSonivaraIcon);
}

namespace pictures {

void SetFolder(const QString& folder) {
    folderOverride() = folder;
    held().fill(QPixmap());
}

} // namespace pictures
