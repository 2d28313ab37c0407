#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class QTemporaryDir;

namespace bench {

// A kind of file the program opens, and how the ffmpeg tool makes one.
struct Format {
    std::string name;   // for the table: "WAV", "MP3", ...
    std::string ext;    // without the dot
    QStringList encode; // ffmpeg output options
    bool video = false; // a movie with a picture track beside the sound
};

const std::vector<Format>& formats();
const Format& formatNamed(const std::string& name);

// Sound files made with the ffmpeg tool on demand and kept for the run. The
// folder is $SONIVARA_BENCH_DATA when set (run-all.sh shares one between the
// benchmarks and removes it at the end), else a temporary folder removed
// with this object. Long files are built from one-minute pieces by stream
// copy, so a 60-minute file costs seconds, not an hour of encoding.
class MediaFiles {
public:
    MediaFiles();
    ~MediaFiles();

    // A 1 kHz tone at 44.1 kHz stereo: the sampling rate of most music files,
    // so the player resamples to its device rate as it would in use.
    QString tone(const Format& format, int seconds);
    // WAV at 48 kHz stereo, the sink's rate: what reaches the monitor can be
    // compared with it sample for sample.
    QString sine48k(double hz, int seconds, double amplitude);
    QString silence48k(int seconds);
    // A constant level (DC) on both channels, at 48 kHz stereo: a crossfade
    // between two of them shows on the monitor where each fade begins and
    // ends, to the frame.
    QString level48k(double level, int seconds);

    const std::string& error() const { return error_; } // of the last failed call
    QString folder() const { return dir_; }
    static bool remove(const QString& path); // big files go as soon as they are measured

private:
    bool ffmpeg(const QStringList& args);
    QString make(const QString& name, const QStringList& inputs, const QStringList& outputOptions);

    std::unique_ptr<QTemporaryDir> temp_;
    QString dir_;
    std::string error_;
};

} // namespace bench
