#include "controltone.h"

#include "streamthread.h"

#include <QThread>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <pulse/channelmap.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <vector>

namespace soundtest {

namespace {

int channelsOf(ControlTone::Place place) {
    return place == ControlTone::Place::RearLeft ? 4 : 2;
}

std::string monitorOf(const std::string& sink) {
    if (!sink.empty())
        return sink + ".monitor";
    const char* named = std::getenv("PULSE_SINK");
    return named && *named ? std::string(named) + ".monitor" : std::string("@DEFAULT_MONITOR@");
}

} // namespace

ControlTone::~ControlTone() {
    stop();
}

bool ControlTone::start(QString* error) {
    stop();
    const int channels = channelsOf(place_);
    const uint32_t frameBytes = uint32_t(channels) * sizeof(int16_t);
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, uint32_t(rate_), uint8_t(channels)};
    pa_channel_map map{};
    pa_channel_map_init_stereo(&map);
    if (channels == 4)
        pa_channel_map_parse(&map, "front-left,front-right,rear-left,rear-right");
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(rate_ * 2) * frameBytes; // 2 s
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(rate_ / 50) * frameBytes; // a stop waits for one block at most
    attr.fragsize = uint32_t(-1);
    stream_ = openPlayback("control tone", sampleFormat, attr, error, sink_.c_str(), &map);
    if (!stream_)
        return false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void ControlTone::stop() {
    stopStreamThread(running_, thread_, stream_);
}

void ControlTone::run() {
    const int channels = channelsOf(place_);
    const int on = place_ == Place::RearLeft ? 2 : 1;
    const int blockFrames = rate_ / 50;
    std::vector<int16_t> block(size_t(blockFrames) * size_t(channels), 0);
    const double step = 2 * M_PI * kHz / rate_;
    while (running_) {
        for (int i = 0; i < blockFrames; ++i) {
            block[size_t(channels * i + on)] = int16_t(std::lround(kAmplitude * std::sin(phase_)));
            phase_ = std::fmod(phase_ + step, 2 * M_PI);
        }
        // Blocks while the server's queue is full, which paces the tone.
        int err = 0;
        if (pa_simple_write(stream_, block.data(), block.size() * sizeof(int16_t), &err) < 0)
            return;
    }
}

ControlledRecording::ControlledRecording(int rate, bool withControl, std::string sink)
    : withControl_(withControl), tone_(ControlTone::Place::RearLeft, rate, sink),
      recorder_(monitorOf(sink), MonitorFormat{rate, true, withControl ? 4 : 2}) {}

bool ControlledRecording::start(QString* error) {
    if (withControl_) {
        if (!tone_.start(error))
            return false;
        QThread::msleep(200); // the tone on the sink before anything is judged beside it
    }
    return recorder_.start(error);
}

ControlledRecording::Take ControlledRecording::take() {
    std::vector<float> rec = recorder_.takeFloats();
    Take t;
    if (!withControl_) {
        t.stereo = std::move(rec);
        return t;
    }
    t.control = Control::channel(rec, 4, 2);
    t.stereo.resize(t.control.samples.size() * 2);
    for (size_t i = 0; i < t.control.samples.size(); ++i) {
        t.stereo[2 * i] = rec[4 * i];
        t.stereo[2 * i + 1] = rec[4 * i + 1];
    }
    return t;
}

} // namespace soundtest
