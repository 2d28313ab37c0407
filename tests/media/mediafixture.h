#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace mediatest {

// Test sounds at amplitude 0.5. The chirps never repeat, so a decoded sound
// aligns with its reference at one offset only, and the two channels differ,
// so a swap shows.
enum class Tone {
    Chirp,     // left 400 Hz rising 400 Hz/s, right 1800 Hz falling 300 Hz/s
    MonoChirp, // the left chirp alone, one channel
    Sine,      // 1 kHz on both channels
};

// The reference: tone's value on channel (0 left, 1 right) at time t.
double toneSample(Tone tone, int channel, double t);

// Makes a sound of the given rate and length with the ffmpeg tool, encoded
// with encodeArgs, into dir/name. Returns the path, or an empty string and
// the reason in error.
QString makeSound(const QTemporaryDir& dir, const QString& name, const QStringList& encodeArgs, int rate,
                  double seconds, Tone tone = Tone::Chirp, QString* error = nullptr);

// Runs the ffmpeg tool; returns its error output when it fails, else empty.
QString runFfmpeg(const QStringList& args);

} // namespace mediatest
