#pragma once

#include <QString>
#include <atomic>
#include <thread>

struct pa_simple;

namespace soundtest {

// A steady tone on the right channel only, played through the private
// server beside the sound under test (which keeps to the left). A private
// PipeWire now and then drops a whole cycle of its graph, and the streams on
// the sink mostly lose the same samples; a gap that the control tone shows at
// the same samples is the server's, not the program's. Its queue holds two
// seconds, so a stalled test process, which would starve the sound under
// test, does not silence the control tone with it.
class ControlTone {
public:
    static constexpr int kRate = 48000;
    static constexpr int kHz = 700;
    static constexpr int kAmplitude = 8192;

    ControlTone() = default;
    ~ControlTone();
    ControlTone(const ControlTone&) = delete;
    ControlTone& operator=(const ControlTone&) = delete;

    // Connects and queues the first of the tone; false with the reason if
    // the server refused.
    bool start(QString* error = nullptr);
    void stop();

private:
    void run();

    ::pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false};
    double phase_ = 0;
};

} // namespace soundtest
