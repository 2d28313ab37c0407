#pragma once

#include <QProcess>
#include <QString>

namespace soundtest {

// A private sound server that a test owns, for tests that take the server
// away and bring it back. It is of the kind given (see tests/with-pulse.sh),
// by default the kind the other tests run on ($SONIVARA_SOUND_SERVER), in a
// folder of the test's, with the null sink "testnull"; it never is the
// harness's server nor the user's.
class SoundServer {
public:
    explicit SoundServer(QString dir, QString kind = {});
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Points this process's sound clients at the server, whether it runs
    // yet or not; call it before anything connects.
    void aimHere() const;

    bool start(QString* error = nullptr); // returns once clients can connect; true if it runs already
    void crash();                         // every server process killed at once, as in a crash
    void stop();                          // an orderly shutdown
    bool running() const { return process_.state() != QProcess::NotRunning; }

private:
    QString dir_;
    QString kind_;
    QProcess process_;
};

} // namespace soundtest
