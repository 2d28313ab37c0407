#pragma once

#include <QProcess>
#include <QString>

namespace soundtest {

// A private sound server that a test owns, for tests that take the server
// away and bring it back, or that need a sink at another rate. It is of
// the kind given (see tests/with-pulse.sh), by default the kind the other
// tests run on ($SONIVARA_SOUND_SERVER), in a folder of the test's, with the
// float null sink "testnull" (at rate, or the launcher's default; with four
// channels if asked, front and rear); it never is the harness's server nor
// the user's.
class SoundServer {
public:
    explicit SoundServer(QString dir, QString kind = {}, int rate = 0, int channels = 2);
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
    int rate_ = 0;
    int channels_ = 2;
    QProcess process_;
};

} // namespace soundtest
