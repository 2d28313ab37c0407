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

// The picture's file name, e.g. "Smily 0.gif".
QString FileName(Picture which);

// Where the program looks: "resources" beside the executable, else
// "../share/sonivara/resources" relative to it (installed).
QStringList DefaultFolders();

// The pictures found in a list of folders, the first folder that has a
// readable file first. A picture is held once loaded; while it cannot be
// found or read, get gives a null pixmap and looks again at the next call.
// The accessors above use one shelf on the default folders.
class Shelf {
public:
    explicit Shelf(QStringList folders);
    QPixmap get(Picture which);

private:
    QStringList folders_;
    std::array<QPixmap, kCount> held_;
};

} // namespace pictures
