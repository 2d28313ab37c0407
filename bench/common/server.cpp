/*
 * Finds out which sound server answers, by reading the output of "pactl info", and adds such names
 * to the titles of figures.
 */
#include "server.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace bench {

namespace {

std::string askServer() {
    QProcess pactl;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C"); // the field names below are the untranslated ones
    pactl.setProcessEnvironment(env);
    pactl.start("pactl", {"info"});
    // Covers a tool that cannot be started, one that takes over ten seconds and one that reports
    // an error.
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return "unknown server";
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("Server Name:"))
            continue;
        // "Server Name:" has 12 characters; trimming drops the space after it.
        const QString name = QString::fromUtf8(line.mid(12)).trimmed();
        // "PulseAudio (on PipeWire 0.3.65)" is PipeWire speaking the protocol.
        if (name.contains("PipeWire"))
            return "pipewire-pulse";
        if (name.compare("pulseaudio", Qt::CaseInsensitive) == 0)
            return "PulseAudio";
        return name.toStdString();
    }
    return "unknown server";
}

} // namespace

const std::string& soundServer() {
    // Asked once per process, because each question starts a child. A failed answer is kept as
    // well.
    static const std::string name = askServer();
    return name;
}

bool onPipeWire() {
    return soundServer() == "pipewire-pulse";
}

std::string underServer(const std::string& figure) {
    return underName(figure, soundServer());
}

std::string underName(const std::string& figure, const std::string& name) {
    const auto unit = figure.rfind(" (");
    // The name goes before a unit in brackets at the end; a title without one gets it appended, so
    // "Seeks" becomes "Seeks, PulseAudio". An empty title stops at the first test, before back()
    // would be called on it.
    if (unit == std::string::npos || figure.back() != ')')
        return figure + ", " + name;
    return figure.substr(0, unit) + ", " + name + figure.substr(unit);
}

} // namespace bench
