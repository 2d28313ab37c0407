#pragma once

#include <QString>
#include <atomic>
#include <thread>

struct pa_simple;

namespace soundtest {

// Another client's playback stream of silence with a small buffer, as a
// desktop's other sounds are: the sink then runs at about that latency
// instead of the one the program's own stream asks for.
class LatencyHolder {
public:
    LatencyHolder(int rate, int bufferMs) : rate_(rate), bufferMs_(bufferMs) {}
    ~LatencyHolder();
    LatencyHolder(const LatencyHolder&) = delete;
    LatencyHolder& operator=(const LatencyHolder&) = delete;

    // Connects and keeps the stream fed; false with the reason if the
    // server refused.
    bool start(QString* error = nullptr);
    void stop();

private:
    void run();

    int rate_;
    int bufferMs_;
    ::pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

} // namespace soundtest
