#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace mediatest {

// Runs the ffmpeg tool; returns its error output when it fails, else empty.
QString runFfmpeg(const QStringList& args);

// Makes a test sound with the ffmpeg tool: the left channel a sine of
// leftHz, the right one of rightHz (rightHz 0: a mono file of leftHz), at
// amplitude 0.5, of the given length, then encoded with encodeArgs into
// dir/name. Returns the path, or an empty string (and the reason in error).
QString makeSine(const QTemporaryDir& dir, const QString& name, const QStringList& encodeArgs, int rate,
                 double seconds, double leftHz = 1000, double rightHz = 1500, QString* error = nullptr);

// The decoded sound of a file as the ffmpeg tool gives it: interleaved float
// stereo at 48 kHz.
std::vector<float> ffmpegDecode(const QString& path);

} // namespace mediatest
