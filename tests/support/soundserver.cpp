#include "soundserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <csignal>
#include <unistd.h>

namespace soundtest {

SoundServer::SoundServer(QString dir, QString kind, int rate, int channels)
    : dir_(std::move(dir)), kind_(std::move(kind)), rate_(rate), channels_(channels) {
    // A group of its own, so that a crash takes the launcher and all of the
    // server's processes at once.
    process_.setChildProcessModifier([] { ::setsid(); });
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SoundServer::~SoundServer() {
    stop();
}

void SoundServer::aimHere() const {
    QDir().mkpath(dir_ + "/runtime/pulse");
    qputenv("PULSE_SERVER", ("unix:" + dir_ + "/runtime/pulse/native").toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", (dir_ + "/runtime/pulse").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").toLocal8Bit());
    // PipeWire's clients look here before XDG_RUNTIME_DIR.
    qputenv("PIPEWIRE_RUNTIME_DIR", (dir_ + "/runtime").toLocal8Bit());
    // An inherited remote name could lead PipeWire's clients away from this folder's server.
    qunsetenv("PIPEWIRE_REMOTE");
    qputenv("PULSE_SINK", "testnull");
}

bool SoundServer::start(QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        crash();
        return false;
    };
    if (running())
        return true;
    QStringList args{QStringLiteral(SONIVARA_SOUND_LAUNCHER)};
    if (!kind_.isEmpty())
        args << "--server" << kind_;
    if (rate_ > 0)
        args << "--rate" << QString::number(rate_);
    if (channels_ != 2)
        args << "--channels" << QString::number(channels_);
    process_.start(QStringLiteral("bash"), args << "--serve" << dir_);
    if (!process_.waitForStarted())
        return fail(QStringLiteral("cannot run ") + QStringLiteral(SONIVARA_SOUND_LAUNCHER));
    QByteArray said;
    const QDeadlineTimer deadline(30000);
    while (!said.contains("ready\n")) {
        if (process_.state() == QProcess::NotRunning)
            return fail(QStringLiteral("the private sound server did not come up"));
        if (deadline.hasExpired())
            return fail(QStringLiteral("the private sound server took more than 30 s to come up"));
        process_.waitForReadyRead(100);
        said += process_.readAllStandardOutput();
    }
    return true;
}

// After setsid() the launcher's pid is also its group's id, so the negated pid reaches the whole
// group. Without the running() check the pid could be 0, and kill() would then signal the test's
// own group.
void SoundServer::crash() {
    if (!running())
        return;
    ::kill(-pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(10000);
}

void SoundServer::stop() {
    if (!running())
        return;
    process_.terminate(); // the launcher stops its server processes by their ids
    if (!process_.waitForFinished(10000))
        crash();
}

} // namespace soundtest
