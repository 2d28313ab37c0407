/*
 * Loads the program's pictures from disk when they are first asked for and hands out the held copy
 * after that. The free functions at the end go through one common Shelf, made at the first call,
 * which tries its folders in order. Each slot stays null until a load succeeds, so a failed search
 * costs a new one at the next call.
 */
#include "window/pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pictures {

namespace {

// Indexed by Picture, so the order must match the enum: kPfeilli2 is 4 and gives "Pfeil_li 2".
constexpr std::array<const char*, kCount> kFileNames = {
    "Smily 0.gif", "Smily 1.gif", "Smily 2.gif", "Smily 3.gif", "Pfeil_li 2", "Pfeil_re2", "Sonivara-Icon",
};

// The program's own shelf, looking where the program is.
Shelf& programShelf() {
    // Built at the first call because applicationDirPath needs the application object to exist; no
    // accessor may be called before that.
    static Shelf shelf(DefaultFolders());
    return shelf;
}

} // namespace

QStringList DefaultFolders() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    return {exeDir + QStringLiteral("/resources"), exeDir + QStringLiteral("/../share/sonivara/resources")};
}

QString FileName(Picture which) {
    return QString::fromLatin1(kFileNames[which]);
}

Shelf::Shelf(QStringList folders) : folders_(std::move(folders)) {}

QPixmap Shelf::get(Picture which) {
    // A reference into held_, so the load below fills the slot itself.
    QPixmap& pm = held_[which];
    if (!pm.isNull())
        return pm;
    for (const QString& folder : folders_) {
        const QString path = QDir(folder).filePath(FileName(which));
        // No format given: names without an extension are recognised by content.
        if (QFileInfo(path).isFile() && pm.load(path))
            return pm;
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
