#include "mediafiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <stdexcept>

namespace bench {

namespace {

constexpr int kPieceSeconds = 60;

// Up to ten significant digits without trailing zeros and with a dot whatever the locale: 60 gives
// "60", 0.5 gives "0.5". The text goes into filter expressions and file names, for hertz and
// amplitudes as well as seconds.
QString secondsText(double s) {
    return QString::number(s, 'g', 10);
}

} // namespace

const std::vector<Format>& formats() {
    // Built on the first call and never changed, so references handed out here and by
    // formatNamed() stay valid until the program ends.
    static const std::vector<Format> all = {
        {"WAV", "wav", {"-c:a", "pcm_s16le"}, false},
        {"AIFF", "aiff", {"-c:a", "pcm_s16be"}, false},
        {"MP3", "mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, false},
        {"MP2", "mp2", {"-c:a", "mp2", "-b:a", "192k"}, false},
        {"AAC", "aac", {"-c:a", "aac", "-b:a", "128k", "-f", "adts"}, false},
        {"M4A", "m4a", {"-c:a", "aac", "-b:a", "128k"}, false},
        {"MOV", "mov", {"-c:a", "aac", "-b:a", "128k", "-c:v", "mpeg4", "-q:v", "10"}, true},
    };
    return all;
}

const Format& formatNamed(const std::string& name) {
    for (const Format& f : formats()) {
        if (f.name == name)
            return f;
    }
    throw std::invalid_argument("no format " + name);
}

MediaFiles::MediaFiles() {
    const QString shared = qEnvironmentVariable("SONIVARA_BENCH_DATA");
    // mkpath() also succeeds when the folder is already there. If it cannot be made, the temporary
    // folder below is used instead.
    if (!shared.isEmpty() && QDir().mkpath(shared)) {
        dir_ = shared;
        return;
    }
    // Only this branch fills temp_, whose destructor deletes the folder; a shared folder leaves
    // temp_ null and so outlives this object.
    temp_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/sonivara-bench-XXXXXX");
    dir_ = temp_->path();
}

// Defined here because the header only forward-declares QTemporaryDir, and the unique_ptr needs
// the complete type to delete it.
MediaFiles::~MediaFiles() = default;

bool MediaFiles::ffmpeg(const QStringList& args) {
    QProcess p;
    // -nostdin keeps ffmpeg from waiting for keys, -y lets it overwrite a leftover partial file
    // without asking, and the log level keeps standard error down to the text wanted in error_.
    p.start("ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForStarted(10000)) {
        error_ = "the ffmpeg tool did not start";
        return false;
    }
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = "ffmpeg " + args.join(' ').toStdString() + ": " +
                 p.readAllStandardError().trimmed().toStdString();
        return false;
    }
    return true;
}

// Writes under a temporary name first, so a run cut short leaves no half
// file that a later run would take for a finished one.
QString MediaFiles::make(const QString& name, const QStringList& inputs, const QStringList& outputOptions) {
    // The name alone decides: an existing file is returned as it is, without looking at inputs or
    // outputOptions.
    const QString path = dir_ + "/" + name;
    if (QFileInfo::exists(path))
        return path;
    // The mark goes in front of the name so that the extension stays last: ffmpeg picks the
    // container from it when no -f is given.
    const QString partial = dir_ + "/partial-" + name;
    QStringList args = inputs + outputOptions;
    args << partial;
    if (!ffmpeg(args) || !QFile::rename(partial, path)) {
        if (error_.empty())
            error_ = "cannot rename " + partial.toStdString();
        QFile::remove(partial);
        return {};
    }
    return path;
}

QString MediaFiles::tone(const Format& format, int seconds) {
    const QString ext = QString::fromStdString(format.ext);
    const QString name = QString("tone-%1s.%2").arg(seconds).arg(ext);
    // Also ends the recursion: the call for a piece passes exactly kPieceSeconds and lands here.
    if (seconds <= kPieceSeconds) {
        QStringList in{"-f", "lavfi", "-i",
                       "sine=frequency=1000:sample_rate=44100:duration=" + secondsText(seconds)};
        if (format.video)
            in << "-f"
               << "lavfi"
               << "-i"
               << "color=c=gray:s=64x48:r=5:d=" + secondsText(seconds);
        // -ac 2 spreads the single channel of the sine source over two.
        return make(name, in, QStringList{"-ac", "2"} + format.encode);
    }
    const QString piece = tone(format, kPieceSeconds);
    if (piece.isEmpty())
        return {};
    const QString list = dir_ + "/" + name + ".list";
    {
        // The inner block makes the stream flush and the file close before ffmpeg reads the list.
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error_ = "cannot write " + list.toStdString();
            return {};
        }
        QTextStream out(&f);
        // The same piece is named once per minute: 3600 s gives 3600 / 60 = 60 lines.
        for (int i = 0; i < seconds / kPieceSeconds; ++i)
            out << "file '" << piece << "'\n";
    }
    QStringList copy{"-c", "copy"};
    if (format.ext == "aac")
        copy << "-f"
             << "adts";
    // -safe 0 is needed because the concat reader otherwise refuses absolute paths such as the
    // piece's.
    const QString path = make(name, {"-f", "concat", "-safe", "0", "-i", list}, copy);
    QFile::remove(list);
    return path;
}

QString MediaFiles::sine48k(double hz, int seconds, double amplitude) {
    const QString name = QString("sine-%1hz-%2s.wav").arg(secondsText(hz)).arg(seconds);
    // For 440 Hz at amplitude 0.5 the source reads 0.5*sin(2*PI*440*t), one channel that -ac 2
    // doubles.
    return make(name,
                {"-f", "lavfi", "-i",
                 QString("aevalsrc=%1*sin(2*PI*%2*t):s=48000:d=%3")
                     .arg(secondsText(amplitude), secondsText(hz), secondsText(seconds))},
                {"-ac", "2", "-c:a", "pcm_s16le"});
}

QString MediaFiles::silence48k(int seconds) {
    return make(QString("silence-%1s.wav").arg(seconds),
                {"-f", "lavfi", "-i", QString("anullsrc=r=48000:cl=stereo:d=%1").arg(seconds)},
                {"-c:a", "pcm_s16le"});
}

QString MediaFiles::level48k(double level, int seconds) {
    const QString name = QString("level-%1%2-%3s.wav")
                             .arg(level < 0 ? "minus" : "plus", secondsText(std::abs(level)))
                             .arg(seconds);
    return make(name,
                {"-f", "lavfi", "-i",
                 QString("aevalsrc=%1|%1:s=48000:d=%2").arg(secondsText(level), secondsText(seconds))},
                {"-c:a", "pcm_s16le"});
}

bool MediaFiles::remove(const QString& path) {
    return QFile::remove(path);
}

} // namespace bench
