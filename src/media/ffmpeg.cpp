#include "media/ffmpeg.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace media::ff {

namespace {

void dropMessage(void*, int, const char*, va_list) {}

} // namespace

void silenceLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        // Also what a library might log above the level it was given.
        av_log_set_callback(dropMessage);
    });
}

QString errorText(int averror) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(averror, buf, sizeof buf) < 0)
        return QStringLiteral("error %1").arg(averror);
    return QString::fromUtf8(buf);
}

QString Interrupt::reason() const {
    return stop.stop_requested() ? QStringLiteral("called off") : QStringLiteral("took too long");
}

struct Input::State {
    int fd = -1;
    struct stat file{};
    Interrupt interrupt;
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        // The container does not close an I/O context it did not open.
        avformat_close_input(&fmt);
        if (io)
            av_freep(&io->buffer); // avio may have replaced the one it was given
        avio_context_free(&io);
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

// What avio reads at a time; FFmpeg's own file reader uses the same.
constexpr int kBufferSize = 32768;

int interrupted(void* opaque) {
    return static_cast<const Interrupt*>(opaque)->due() ? 1 : 0;
}

// Up to size bytes from the file's offset, or from at when it is given;
// the count read or an AVERROR.
int64_t readSome(const Input::State& s, uint8_t* buf, int64_t size, int64_t at = -1) {
    if (s.interrupt.due())
        return AVERROR_EXIT;
    for (;;) {
        const ssize_t n = s.interrupt.waitFor([&] {
            return at < 0 ? ::read(s.fd, buf, size_t(size)) : ::pread(s.fd, buf, size_t(size), off_t(at));
        });
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int readFile(void* opaque, uint8_t* buf, int size) {
    const int64_t n = readSome(*static_cast<const Input::State*>(opaque), buf, size);
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<Input::State*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat sb{};
        return s->interrupt.waitFor([&] { return ::fstat(s->fd, &sb); }) == 0 ? int64_t(sb.st_size)
                                                                              : AVERROR(errno);
    }
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return AVERROR(EINVAL);
    const off_t at = ::lseek(s->fd, off_t(offset), whence);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// A demuxer asks for a second file only for what a file names: a playlist's
// entries, a concat script's parts, a movie's external references. None of
// the formats we play needs one, and a name in a file is not the listener's
// choice.
int refuseSecondFile(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

Input refuse(QString* error, const QString& why) {
    if (error)
        *error = why;
    return {};
}

} // namespace

Input::Input() = default;
Input::~Input() = default;
Input::Input(Input&&) noexcept = default;
Input& Input::operator=(Input&&) noexcept = default;

Input::operator bool() const {
    return s_ && s_->fmt;
}
AVFormatContext* Input::get() const {
    return s_ ? s_->fmt : nullptr;
}
const struct stat& Input::file() const {
    return s_->file;
}
int64_t Input::readAt(int64_t at, uint8_t* buf, int64_t size) const {
    return s_ ? readSome(*s_, buf, size, at) : AVERROR(EBADF);
}
Interrupt& Input::interrupt() {
    return s_->interrupt;
}
const Interrupt& Input::interrupt() const {
    return s_->interrupt;
}

Input Input::open(const QByteArray& path, const AVInputFormat* format, Interrupt interrupt, QString* error) {
    auto s = std::make_unique<State>();
    s->interrupt = std::move(interrupt);
    if (s->interrupt.due())
        return refuse(error, s->interrupt.reason());
    // Without O_NONBLOCK, a FIFO put in the file's place since it was looked
    // at would hold this open until someone writes to it.
    s->fd = s->interrupt.waitFor(
        [&] { return ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (s->fd < 0)
        return refuse(error,
                      QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (s->interrupt.waitFor([&] { return ::fstat(s->fd, &s->file); }) != 0)
        return refuse(error,
                      QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(s->file.st_mode))
        return refuse(error, QStringLiteral("is not a regular file"));

    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
        return refuse(error, QStringLiteral("out of memory"));
    s->io = avio_alloc_context(buffer, kBufferSize, 0, s.get(), readFile, nullptr, seekFile);
    if (!s->io) {
        av_free(buffer);
        return refuse(error, QStringLiteral("out of memory"));
    }
    s->fmt = avformat_alloc_context();
    if (!s->fmt)
        return refuse(error, QStringLiteral("out of memory"));
    s->fmt->pb = s->io;
    // Said at once, not left to avformat_open_input: a context freed before
    // that would otherwise close our I/O context as one of FFmpeg's own.
    s->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    s->fmt->interrupt_callback = AVIOInterruptCB{interrupted, &s->interrupt};
    s->fmt->io_open = refuseSecondFile;

    AVDictionary* options = nullptr;
    int ret = av_dict_set(&options, "format_whitelist", kFormats, 0);
    if (ret >= 0)
        ret = av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The path only names the file in FFmpeg's messages and lends its
    // extension to the guess of the format; nothing opens it.
    if (ret >= 0)
        ret = avformat_open_input(&s->fmt, path.constData(), format, &options);
    av_dict_free(&options);
    if (ret < 0) {
        if (s->interrupt.due())
            return refuse(error, s->interrupt.reason());
        return refuse(error, QStringLiteral("not a media file we play: %1").arg(errorText(ret)));
    }
    Input input;
    input.s_ = std::move(s);
    return input;
}

} // namespace media::ff
