#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <array>

// The program's pictures, looked up by file name in the default folders
// (see Shelf below for when they are looked up and held).
QPixmap Smily0();       // "Smily 0.gif": no outcome
QPixmap Smily1();       // "Smily 1.gif": correct
QPixmap Smily2();       // "Smily 2.gif": false
QPixmap Smily3();       // "Smily 3.gif": guessed
QPixmap Pfeilli2();     // "Pfeil_li 2": arrow of the vote button for B
QPixmap Pfeilre2();     // "Pfeil_re2": arrow of the vote button for A
QPixmap SonivaraIcon(); // "Sonivara-Icon"

namespace pictures {

enum Picture { kSmily0, kSmily1, kSmily2, kSmily3, kPfeilli2, kPfeilre2, kSonivaraIcon, kCount };

// The picture's file name, e.g. "Smily 0.gif"; at a scale of 2 the name of
// the same picture at twice the size, "Smily 0@2x.gif" ("@2x" before the
// extension, as Qt names them; "Pfeil_li 2@2x" where there is none).
QString FileName(Picture which, int scale = 1);

// Where the program looks: "resources" beside the executable, else
// "../share/sonivara/resources" relative to it (installed).
QStringList DefaultFolders();

// The pictures found in a list of folders, the first folder that has a
// readable file first. For a device pixel ratio above 1 a folder's "@2x"
// file comes before the picture itself, and is held with a device pixel
// ratio of 2, so it is drawn at the picture's size with twice the detail
// (unless QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING is set, as for Qt's own
// lookups). A picture is held once loaded; while it cannot be found or read,
// get gives a null pixmap and looks again at the next call. The accessors
// above use one shelf on the default folders, at the application's device
// pixel ratio (its highest screen's) when the first picture is asked for.
// GUI thread only.
class Shelf {
public:
    explicit Shelf(QStringList folders, qreal devicePixelRatio = 1);
    QPixmap get(Picture which);

private:
    QStringList folders_;
    int scale_;
    std::array<QPixmap, kCount> held_;
};

} // namespace pictures
