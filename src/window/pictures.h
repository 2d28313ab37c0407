#pragma once

#include <QPixmap>
#include <QString>

// The program's pictures. Each is looked up by its file name the first time
// it is asked for and held from then on. While it cannot be found or read the
// accessor gives a null pixmap and tries again at the next call.
QPixmap Smily0();       // "Smily 0.gif": no outcome
QPixmap Smily1();       // "Smily 1.gif": correct
QPixmap Smily2();       // "Smily 2.gif": false
QPixmap Smily3();       // "Smily 3.gif": guessed
QPixmap Pfeilli2();     // "Pfeil_li 2": arrow of the vote button for B
QPixmap Pfeilre2();     // "Pfeil_re2": arrow of the vote button for A
QPixmap SonivaraIcon(); // "Sonivara-Icon"

namespace pictures {

// Where the pictures are looked for. By default: "resources" beside the
// executable, else "../share/sonivara/resources" relative to it (installed).
// A non-empty folder replaces that lookup (tests); an empty one restores it.
// Either way the pictures held so far are forgotten.
void SetFolder(const QString& folder);

} // namespace pictures
