#pragma once

#include "media/audiooutput.h"

#include <QStringList>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>

class QAudioSink;
class QIODevice;

namespace media {

// Where a PulseAudio client would look for its server's socket: the unix
// sockets named by PULSE_SERVER (empty when it names another kind of server,
// which only a connection attempt can judge), or else the usual places.
struct SoundServerPlaces {
    QStringList sockets;
    bool onlySockets = true; // false: some other kind of server is named
};
SoundServerPlaces soundServerPlaces(const QString& pulseServer, const QString& pulseRuntimePath,
                                    const QString& xdgRuntimeDir, uint uid);

// The sound device through QAudioSink in push mode, fed from a thread of its
// own every period with whatever room the device's buffer has. Without a
// device, or once the device is lost (the sound server went away), it keeps
// time like the silent clock; the next start tries the device again.
class DeviceOutput : public AudioOutput {
public:
    struct Options {
        // The device buffer asked for (Qt's PulseAudio sink grants about
        // three quarters of it, and the server adds about half of that as
        // its own latency). Kept full, 20 ms gave a start heard after about
        // 19 ms and no dropouts in 30 s with the GUI thread stalling; 13 ms
        // and 10 ms were heard after 14 ms but dropped out 2 to 44 times,
        // even with the feeding thread at real-time priority.
        int bufferMs = 20;
        // How much of it is kept waiting while the stream runs; 0: all of
        // it. Less is heard sooner but runs dry sooner when the feeding
        // thread is held up. The stream is filled completely whenever it
        // (re)starts, since PulseAudio waits for a full buffer then.
        int fillMs = 0;
        // How often the feeding thread tops the device up.
        int periodMs = 2;
    };

    DeviceOutput();
    explicit DeviceOutput(Options options);
    ~DeviceOutput() override;

    int64_t pendingFrames() const override { return pending_.load(); }
    void wake() override;

    // Whether sound goes to a device now (else the output keeps time only).
    bool hasDevice() const { return hasDevice_.load(); }
    // The buffer the device gave (it may differ from the one asked for), in
    // frames; 0 without a device.
    int bufferFrames() const { return bufferFrames_.load(); }

private:
    class Feeder;
    friend class Feeder;

    Options options_;
    std::unique_ptr<Feeder> feeder_;
    std::atomic<int64_t> pending_{0};
    std::atomic<bool> hasDevice_{false};
    std::atomic<int> bufferFrames_{0};
};

} // namespace media
