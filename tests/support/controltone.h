#pragma once

#include "monitorrecorder.h"
#include "serversilence.h"

#include <QString>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace soundtest {

// A steady tone played through the private server beside the sound under
// test: on the right channel only (the sound keeps to the left), or on the
// rear left of a sink with four channels, where a stereo sound under test
// reaches the front channels untouched. A private PipeWire now and then
// drops a whole cycle of its graph, and the streams on the sink then lose
// the same samples; a gap that the control tone shows at the same samples is
// the server's, not the program's. Its queue holds two seconds, so a stalled
// test process, which would starve the sound under test, does not silence
// the control tone with it.
class ControlTone {
public:
    static constexpr int kRate = 48000;
    static constexpr int kHz = 700;
    static constexpr int kAmplitude = 8192;

    enum class Place { Right, RearLeft };

    // At rate, on the sink named (by default $PULSE_SINK or the default sink).
    explicit ControlTone(Place place = Place::Right, int rate = kRate, std::string sink = {})
        : place_(place), rate_(rate), sink_(std::move(sink)) {}
    ~ControlTone();
    ControlTone(const ControlTone&) = delete;
    ControlTone& operator=(const ControlTone&) = delete;

    // Connects and queues the first of the tone; false with the reason if
    // the server refused.
    bool start(QString* error = nullptr);
    void stop();

private:
    void run();

    Place place_;
    int rate_;
    std::string sink_;
    ::pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false};
    double phase_ = 0;
};

// A float recording of a sink's monitor at the sink's rate with the evidence
// of the server's silences beside it. With a control, the sink has four
// channels (tests/with-pulse.sh --channels 4): the sound under test plays on
// the front two, which the recording gives as interleaved stereo, and the
// control tone on the rear left, which it gives as the control (PipeWire may
// mix the front into the rear; where both are silent, the rear is exact
// zeros). Without one, the recording is the stereo sink's and every
// comparison strict.
class ControlledRecording {
public:
    ControlledRecording(int rate, bool withControl, std::string sink = {});

    // The control under way first, then the recording; false with the reason.
    bool start(QString* error = nullptr);
    struct Take {
        std::vector<float> stereo;
        Control control;
    };
    Take take(); // everything recorded so far, and forgets it; the control plays on
    size_t received() const { return recorder_.received(); }
    QString failure() const { return recorder_.failure(); }

private:
    bool withControl_;
    ControlTone tone_;
    MonitorRecorder recorder_;
};

} // namespace soundtest
