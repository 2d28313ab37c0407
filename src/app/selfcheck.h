#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

// A diagnostic for packagers. With SONIVARA_SELFCHECK=1 in the environment
// the program, once its main window is on screen, gets its media engine
// ready, asks for its seven pictures, prints one line for each and a summary,
// and quits: with 0 when all seven loaded, with 1 otherwise.
namespace selfcheck {

struct Picture {
    QString accessor; // the accessor's name, e.g. "Smily0"
    QSize size;       // empty when the accessor gave no picture
};

struct Report {
    QStringList lines;
    int exitCode = 1;
};

Report Judge(const std::vector<Picture>& pictures);

// Does nothing unless the environment asks for the check. Call it once the
// main window exists.
void RunIfAsked();

} // namespace selfcheck
