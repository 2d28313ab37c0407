#include "monitorrecorder.h"

#include "streamthread.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <pulse/channelmap.h>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace soundtest {

namespace {

// What one read takes, 10 ms unless the format says. The size also tells the
// server how often the recording wants data; the recording is judged by the
// sample, whatever it is.
size_t fragmentFrames(const MonitorFormat& format) {
    return format.fragmentFrames > 0 ? size_t(format.fragmentFrames) : size_t(format.rate) / 100;
}

// Averages each left and right pair. The sum is computed as int, so two samples of 32767 do not
// overflow, and a sound on one channel only comes out at half its level: 8192 and 0 give 4096.
std::vector<int16_t> mean(const std::vector<int16_t>& frames) {
    std::vector<int16_t> out(frames.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>((frames[2 * i] + frames[2 * i + 1]) / 2);
    return out;
}

// An unset and an empty PULSE_SINK are treated alike: both select the server's default monitor.
std::string defaultSource() {
    const char* sink = std::getenv("PULSE_SINK");
    return sink && *sink ? std::string(sink) + ".monitor" : std::string("@DEFAULT_MONITOR@");
}

} // namespace

MonitorRecorder::MonitorRecorder(Format format) : MonitorRecorder(defaultSource(), format) {}

MonitorRecorder::MonitorRecorder(std::string source, Format format)
    : source_(std::move(source)), format_(format) {}

MonitorRecorder::~MonitorRecorder() {
    stop();
}

bool MonitorRecorder::start(QString* error) {
    stop();
    pa_sample_spec sampleFormat{};
    sampleFormat.format = format_.floats ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    sampleFormat.rate = uint32_t(format_.rate);
    // PulseAudio and PipeWire mix a monitor to mono differently.
    sampleFormat.channels = uint8_t(format_.floats ? format_.channels : 2);
    pa_channel_map map{};
    pa_channel_map_init_auto(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
    if (sampleFormat.channels == 4)
        pa_channel_map_parse(&map, "front-left,front-right,rear-left,rear-right");
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(fragmentFrames(format_) * pa_frame_size(&sampleFormat));
    int err = 0;
    stream_ = pa_simple_new(nullptr, "sonivara-tests", PA_STREAM_RECORD, source_.c_str(), "monitor",
                            &sampleFormat, &map, &attr, &err);
    if (!stream_) {
        if (error)
            *error =
                QStringLiteral("cannot record %1: %2").arg(QString::fromStdString(source_), pa_strerror(err));
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        frames_.clear();
        floats_.clear();
        received_ = 0;
        arrivals_.clear();
        failure_.clear();
    }
    running_ = true;
    thread_ = std::thread([this] { run(); });

    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        {
            std::lock_guard lock(mutex_);
            if (received_ > 0 || !failure_.isEmpty())
                break;
        }
        QThread::msleep(2);
    }
    std::lock_guard lock(mutex_);
    if (received_ > 0)
        return true;
    if (error)
        *error = failure_.isEmpty() ? QStringLiteral("the monitor delivered nothing for 5 s") : failure_;
    return false;
}

void MonitorRecorder::stop() {
    stopStreamThread(running_, thread_, stream_);
}

void MonitorRecorder::run() {
    const size_t frames = fragmentFrames(format_);
    std::vector<int16_t> fragment(format_.floats ? 0 : frames * 2);
    std::vector<float> floatFragment(format_.floats ? frames * size_t(format_.channels) : 0);
    void* data = format_.floats ? static_cast<void*>(floatFragment.data()) : fragment.data();
    const size_t bytes =
        format_.floats ? floatFragment.size() * sizeof(float) : fragment.size() * sizeof(int16_t);
    while (running_) {
        int err = 0;
        if (pa_simple_read(stream_, data, bytes, &err) < 0) {
            std::lock_guard lock(mutex_);
            failure_ = QStringLiteral("the monitor recording broke off: %1").arg(pa_strerror(err));
            return;
        }
        const Clock::time_point arrived = Clock::now();
        std::lock_guard lock(mutex_);
        arrivals_.push_back(arrived);
        frames_.insert(frames_.end(), fragment.begin(), fragment.end());
        floats_.insert(floats_.end(), floatFragment.begin(), floatFragment.end());
        received_ += frames;
    }
}

// Copies, leaving the recording in place, while the take functions empty their buffer. Integer
// samples exist only in the 16-bit format; a float recording gives an empty result here.
std::vector<int16_t> MonitorRecorder::samples() const {
    std::lock_guard lock(mutex_);
    return mean(frames_);
}

std::vector<int16_t> MonitorRecorder::take() {
    std::lock_guard lock(mutex_);
    return mean(std::exchange(frames_, {}));
}

MonitorRecorder::Channels MonitorRecorder::takeChannels() {
    std::vector<int16_t> frames;
    {
        // The lock covers only the swap, so the recording thread need not wait for the channels to
        // be split.
        std::lock_guard lock(mutex_);
        frames = std::exchange(frames_, {});
    }
    Channels c;
    c.left.resize(frames.size() / 2);
    c.right.resize(frames.size() / 2);
    for (size_t i = 0; i < c.left.size(); ++i) {
        c.left[i] = frames[2 * i];
        c.right[i] = frames[2 * i + 1];
    }
    return c;
}

// The floats stay interleaved, left then right, unlike the mean that take returns.
std::vector<float> MonitorRecorder::takeFloats() {
    std::lock_guard lock(mutex_);
    return std::exchange(floats_, {});
}

size_t MonitorRecorder::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<float> MonitorRecorder::floats(size_t from, size_t to) const {
    std::lock_guard lock(mutex_);
    const auto channels = size_t(format_.channels);
    to = std::min(to, floats_.size() / channels);
    if (from >= to)
        return {};
    return {floats_.begin() + std::ptrdiff_t(from * channels),
            floats_.begin() + std::ptrdiff_t(to * channels)};
}

MonitorRecorder::Clock::time_point MonitorRecorder::arrival(size_t frame) const {
    std::lock_guard lock(mutex_);
    if (arrivals_.empty())
        return {};
    return arrivals_[std::min(frame / fragmentFrames(format_), arrivals_.size() - 1)];
}

size_t MonitorRecorder::frameAt(Clock::time_point t) const {
    std::lock_guard lock(mutex_);
    const auto it = std::lower_bound(arrivals_.begin(), arrivals_.end(), t);
    return size_t(it - arrivals_.begin()) * fragmentFrames(format_);
}

QString MonitorRecorder::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

int peak(const std::vector<int16_t>& samples) {
    int loudest = 0;
    // Widened to int first: the magnitude of -32768 is 32768, which int16_t cannot hold. No
    // samples give 0.
    for (const int16_t s : samples)
        loudest = std::max(loudest, std::abs(int(s)));
    return loudest;
}

} // namespace soundtest
