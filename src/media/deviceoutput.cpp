#include "media/deviceoutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QFile>
#include <QMediaDevices>
#include <QSemaphore>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace media {

namespace {

constexpr int kBytesPerFrame = AudioOutput::kChannels * int(sizeof(int16_t));
constexpr int kMaxBlock = 2048;
// A lost sound server shows as a stopped sink with an error. A sink that
// stays open but takes nothing for this long is given up as well. It must be
// long: PulseAudio's null sink takes nothing for up to 2 s after a stream
// opens while it leaves its idle latency.
constexpr auto kStallLimit = std::chrono::seconds(3);

int16_t toInt16(float v) {
    const float s = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    return int16_t(std::lrint(s));
}

bool acceptsConnections(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    if (name.isEmpty() || size_t(name.size()) >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Qt's PulseAudio backend connects once when it starts: started while no
// server runs, it never finds one later. So it is only started once a server
// answers. It also reconnects after a lost server by a timer of its own
// thread, so it must start on a thread that lives as long as the program:
// the GUI thread.
std::atomic<bool> multimediaStarted{false};

QAudioFormat sinkFormat() {
    QAudioFormat format;
    format.setSampleRate(AudioOutput::kRate);
    format.setChannelCount(AudioOutput::kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

bool soundServerMayAnswer() {
    const SoundServerPlaces places =
        soundServerPlaces(qEnvironmentVariable("PULSE_SERVER"), qEnvironmentVariable("PULSE_RUNTIME_PATH"),
                          qEnvironmentVariable("XDG_RUNTIME_DIR"), uint(::getuid()));
    if (!places.onlySockets)
        return true;
    return std::any_of(places.sockets.begin(), places.sockets.end(), acceptsConnections);
}

void startMultimediaOnGuiThread() {
    if (multimediaStarted.load() || !QCoreApplication::instance())
        return;
    auto start = [] {
        if (!multimediaStarted.load() && soundServerMayAnswer()) {
            // Starting a sink is what brings the backend up; do it here once.
            QAudioSink sink(QMediaDevices::defaultAudioOutput(), sinkFormat());
            sink.start();
            sink.stop();
            multimediaStarted.store(true);
        }
    };
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        start();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), start, Qt::QueuedConnection);
}

} // namespace

SoundServerPlaces soundServerPlaces(const QString& pulseServer, const QString& pulseRuntimePath,
                                    const QString& xdgRuntimeDir, uint uid) {
    SoundServerPlaces places;
    if (!pulseServer.trimmed().isEmpty()) {
        // A list of servers, tried in turn; "{machine}" prefixes and
        // "unix:" name local sockets, anything else a remote server.
        for (QString entry : pulseServer.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (entry.startsWith(QLatin1Char('{')))
                entry = entry.mid(entry.indexOf(QLatin1Char('}')) + 1);
            if (entry.startsWith(QLatin1String("unix:")))
                places.sockets << entry.mid(5);
            else if (entry.startsWith(QLatin1Char('/')))
                places.sockets << entry;
            else if (!entry.isEmpty())
                places.onlySockets = false;
        }
        return places;
    }
    if (!pulseRuntimePath.isEmpty())
        places.sockets << pulseRuntimePath + QLatin1String("/native");
    if (!xdgRuntimeDir.isEmpty())
        places.sockets << xdgRuntimeDir + QLatin1String("/pulse/native");
    places.sockets << QStringLiteral("/run/user/%1/pulse/native").arg(uid)
                   << QStringLiteral("/run/pulse/native") << QStringLiteral("/var/run/pulse/native");
    places.sockets.removeDuplicates();
    return places;
}

// Lives on its own thread: owns the sink, feeds it, and keeps the clock
// while there is none.
class DeviceOutput::Feeder : public QThread {
public:
    explicit Feeder(DeviceOutput* out) : out_(out) {}

    void startAndWait() {
        start(QThread::TimeCriticalPriority);
        ready_.acquire();
    }

    void reopenIfLost() {
        QMetaObject::invokeMethod(context_, [this] {
            if (!sink_)
                open();
        });
    }

protected:
    void run() override {
        QObject context;
        context_ = &context;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(out_->options_.periodMs);
        QObject::connect(&timer, &QTimer::timeout, &context, [this] { tick(); });
        // The GUI thread need not wait for the device to open.
        ready_.release();
        open();
        timer.start();
        exec();
        timer.stop();
        close();
        context_ = nullptr;
    }

private:
    using clock = std::chrono::steady_clock;

    void open() {
        if (!multimediaStarted.load()) {
            startClock();
            return;
        }
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            startClock();
            return;
        }
        auto sink = std::make_unique<QAudioSink>(device, sinkFormat());
        sink->setBufferSize(qsizetype(out_->options_.bufferMs) * kRate / 1000 * kBytesPerFrame);
        QIODevice* io = sink->start();
        if (!io || sink->state() == QAudio::StoppedState || sink->error() != QAudio::NoError) {
            startClock();
            return;
        }
        QObject::connect(sink.get(), &QAudioSink::stateChanged, sink.get(), [this](QAudio::State s) {
            // Fed with silence when nothing plays, the stream only idles when
            // it ran dry; it then waits for a full buffer again.
            if (s == QAudio::IdleState && active_) {
                out_->countGlitch();
                refill_ = true;
            }
            active_ = s == QAudio::ActiveState;
        });
        sink_ = std::move(sink);
        io_ = io;
        active_ = false;
        refill_ = true;
        lastTaken_ = clock::now();
        out_->bufferFrames_.store(int(sink_->bufferSize() / kBytesPerFrame));
        out_->hasDevice_.store(true);
    }

    void close() {
        if (!sink_)
            return;
        sink_->disconnect();
        sink_->stop();
        sink_.reset();
        io_ = nullptr;
        out_->forgetPending(out_->pending_.exchange(0));
        out_->bufferFrames_.store(0);
        out_->hasDevice_.store(false);
    }

    void startClock() {
        clockStart_ = clock::now();
        clockBase_ = out_->writtenFrames();
    }

    void tick() {
        if (sink_ && !feedSink()) {
            close();
            startClock();
        }
        if (!sink_)
            keepTime();
    }

    bool feedSink() {
        if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError)
            return false;
        const qsizetype free = sink_->bytesFree();
        const int capacity = int(sink_->bufferSize() / kBytesPerFrame);
        const int waiting = capacity - int(free / kBytesPerFrame);
        const int fillMs = out_->options_.fillMs;
        const int fill = refill_ || fillMs <= 0 ? capacity : std::min(capacity, fillMs * kRate / 1000);
        int frames = std::min(int(free / kBytesPerFrame), std::max(fill - waiting, 0));
        const auto now = clock::now();
        if (free >= kBytesPerFrame)
            lastTaken_ = now;
        else if (now - lastTaken_ >= kStallLimit)
            return false;
        if (frames > 0 && frames == int(free / kBytesPerFrame))
            refill_ = false;
        while (frames > 0) {
            const int n = std::min(frames, kMaxBlock);
            mixed_.resize(size_t(n) * kChannels);
            pcm_.resize(size_t(n) * kChannels);
            out_->render(mixed_.data(), n);
            std::transform(mixed_.begin(), mixed_.end(), pcm_.begin(), toInt16);
            const qint64 bytes = qint64(n) * kBytesPerFrame;
            const qint64 put = io_->write(reinterpret_cast<const char*>(pcm_.data()), bytes);
            if (put < bytes) {
                // What did not fit was never heard.
                out_->forgetPending(put < 0 ? n : (bytes - put) / kBytesPerFrame);
                break;
            }
            frames -= n;
        }
        out_->pending_.store(std::max<qsizetype>(sink_->bufferSize() - sink_->bytesFree(), 0) /
                             kBytesPerFrame);
        out_->settle();
        return true;
    }

    void keepTime() {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - clockStart_).count();
        int64_t due = clockBase_ + elapsed * kRate / 1000000 - out_->writtenFrames();
        while (due > 0) {
            const int n = int(std::min<int64_t>(due, kMaxBlock));
            mixed_.resize(size_t(n) * kChannels);
            out_->render(mixed_.data(), n);
            out_->settle();
            due -= n;
        }
    }

    DeviceOutput* out_;
    QSemaphore ready_;
    QObject* context_ = nullptr;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* io_ = nullptr;
    bool active_ = false;
    bool refill_ = true;
    clock::time_point lastTaken_;
    clock::time_point clockStart_;
    int64_t clockBase_ = 0;
    std::vector<float> mixed_;
    std::vector<int16_t> pcm_;
};

DeviceOutput::DeviceOutput() : DeviceOutput(Options{}) {}

DeviceOutput::DeviceOutput(Options options) : options_(options), feeder_(std::make_unique<Feeder>(this)) {
    options_.bufferMs = std::max(options_.bufferMs, 1);
    options_.fillMs = std::max(options_.fillMs, 0);
    options_.periodMs = std::max(options_.periodMs, 1);
    startMultimediaOnGuiThread();
    feeder_->startAndWait();
}

DeviceOutput::~DeviceOutput() {
    feeder_->quit();
    feeder_->wait();
    feeder_.reset();
    stopDecoding();
}

void DeviceOutput::wake() {
    startMultimediaOnGuiThread();
    feeder_->reopenIfLost();
}

} // namespace media
