#include "monitorrecorder.h"

#include "streamthread.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cstdlib>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace soundtest {

namespace {

// What one read takes. The size also tells the server how often the
// recording wants data; the recording is judged by the sample, whatever it is.
constexpr size_t kFragmentFrames = MonitorRecorder::kRate / 100;

std::vector<int16_t> mean(const std::vector<int16_t>& frames) {
    std::vector<int16_t> out(frames.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>((frames[2 * i] + frames[2 * i + 1]) / 2);
    return out;
}

std::string defaultSource() {
    const char* sink = std::getenv("PULSE_SINK");
    return sink && *sink ? std::string(sink) + ".monitor" : std::string("@DEFAULT_MONITOR@");
}

} // namespace

MonitorRecorder::MonitorRecorder() : MonitorRecorder(defaultSource()) {}

MonitorRecorder::MonitorRecorder(std::string source) : source_(std::move(source)) {}

MonitorRecorder::~MonitorRecorder() {
    stop();
}

bool MonitorRecorder::start(QString* error) {
    stop();
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = kRate;
    sampleFormat.channels = 2; // PulseAudio and PipeWire mix a monitor to mono differently
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(kFragmentFrames * 2 * sizeof(int16_t));
    int err = 0;
    stream_ = pa_simple_new(nullptr, "sonivara-tests", PA_STREAM_RECORD, source_.c_str(), "monitor",
                            &sampleFormat, nullptr, &attr, &err);
    if (!stream_) {
        if (error)
            *error =
                QStringLiteral("cannot record %1: %2").arg(QString::fromStdString(source_), pa_strerror(err));
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        frames_.clear();
        received_ = 0;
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
    std::vector<int16_t> fragment(kFragmentFrames * 2);
    while (running_) {
        int err = 0;
        if (pa_simple_read(stream_, fragment.data(), fragment.size() * sizeof(int16_t), &err) < 0) {
            std::lock_guard lock(mutex_);
            failure_ = QStringLiteral("the monitor recording broke off: %1").arg(pa_strerror(err));
            return;
        }
        std::lock_guard lock(mutex_);
        frames_.insert(frames_.end(), fragment.begin(), fragment.end());
        received_ += kFragmentFrames;
    }
}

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

QString MonitorRecorder::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

int peak(const std::vector<int16_t>& samples) {
    int loudest = 0;
    for (const int16_t s : samples)
        loudest = std::max(loudest, std::abs(int(s)));
    return loudest;
}

} // namespace soundtest
