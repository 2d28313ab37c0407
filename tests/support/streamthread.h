#pragma once

#include <QString>
#include <atomic>
#include <cstdlib>
#include <pulse/channelmap.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <thread>

namespace soundtest {

// A playback stream on the sink named (by default $PULSE_SINK, which
// tests/with-pulse.sh sets, else the default sink), with the server's own
// channel map unless one is given; null with the reason, naming what it is
// for, if the server refused.
inline pa_simple* openPlayback(const char* what, const pa_sample_spec& sampleFormat,
                               const pa_buffer_attr& attr, QString* error, const char* sink = nullptr,
                               const pa_channel_map* map = nullptr) {
    if (!sink || !*sink)
        sink = std::getenv("PULSE_SINK");
    int err = 0;
    pa_simple* stream = pa_simple_new(nullptr, "sonivara-tests", PA_STREAM_PLAYBACK,
                                      sink && *sink ? sink : nullptr, what, &sampleFormat, map, &attr, &err);
    if (!stream && error)
        *error = QStringLiteral("cannot play the %1: %2").arg(QString::fromUtf8(what), pa_strerror(err));
    return stream;
}

// Ends a pa_simple stream that a thread of its own reads or writes: the
// thread first (it sees the flag within one block), then the stream.
inline void stopStreamThread(std::atomic<bool>& running, std::thread& thread, pa_simple*& stream) {
    running = false;
    if (thread.joinable())
        thread.join();
    if (stream) {
        pa_simple_free(stream);
        stream = nullptr;
    }
}

} // namespace soundtest
