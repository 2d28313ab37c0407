#pragma once

#include "media/api.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

namespace media {
class Playout;
class FileMovie;
} // namespace media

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

// Writes a PCM WAV of 16 or 24 bits with exactly the given samples
// (interleaved, full scale at 2^(bits-1)); false if it cannot.
bool writeWav(const QString& path, int rate, int channels, int bits, const std::vector<int32_t>& samples);

// Writes an IEEE float WAV of 32 or 64 bits with exactly the given samples
// (interleaved, as they stand: NaN and overs too); false if it cannot.
bool writeFloatWav(const QString& path, int rate, int channels, int bits, const std::vector<double>& samples);

// Float sound that is no sound, as a float file can hold it: stereo 1 kHz
// at half scale on the left, silence on the right (where the sound tests
// keep their control tone), with one sample in its middle made NaN, 3e38 or
// minus infinity, or the whole of it scaled to +-1e30.
enum class Wild { NotANumber, Huge, Infinite, Enormous };
std::vector<double> wildSound(Wild wild, int rate, double seconds);
// What may leave the program of such sound: silence for what is not a
// finite number, overs clipped at full scale.
std::vector<double> tamed(std::vector<double> samples);

// Runs the ffmpeg tool; returns its error output when it fails, else empty.
QString runFfmpeg(const QStringList& args);

// Writes data as the whole of the file at path.
bool writeFile(const QString& path, const QByteArray& data);

// Overwrites the size (up to 4) bytes at offset of the file with value,
// little or big endian: a damaged header made from a good one.
bool patchFile(const QString& path, qint64 offset, quint32 value, int size, bool bigEndian);

// Decodes the whole movie with the layer: interleaved stereo at 48 kHz.
std::vector<float> decodeAll(const media::FileMovie& movie);

struct Fit {
    int offset = 0; // the decoded sound lags the reference by this many frames
    double rms = 0;
    double peak = 0;
};

// Compares decoded sound (interleaved stereo at 48 kHz) with the reference
// over all but its first and last 100 ms (there the codecs' edges are judged
// by offset and length), at the best offset within searchFrames.
Fit compare(const std::vector<float>& got, Tone tone, int searchFrames);

// A player of an engine over output, whose events are signals a test can
// spy on and wait for.
class SpiedPlayer : public QObject {
    Q_OBJECT

public:
    explicit SpiedPlayer(std::shared_ptr<media::Playout> output);
    ~SpiedPlayer() override;

    void setMovie(std::shared_ptr<media::Movie> movie) { player_->setMovie(std::move(movie)); }
    std::shared_ptr<media::Movie> movie() const { return player_->movie(); }
    void play() { player_->play(); }
    void stop() { player_->stop(); }
    bool isPlaying() const { return player_->isPlaying(); }
    double position() const { return player_->position(); }
    void setPosition(double seconds) { player_->setPosition(seconds); }
    void setVolume(double volume) { player_->setVolume(volume); }
    double volume() const { return player_->volume(); }

signals:
    void played();
    void stopped();

private:
    struct Relay final : media::Player::Listener {
        explicit Relay(SpiedPlayer* spied) : q(spied) {}
        void played() override { emit q->played(); }
        void stopped() override { emit q->stopped(); }
        SpiedPlayer* q;
    };
    Relay relay_{this};
    std::unique_ptr<media::Engine> engine_;
    std::unique_ptr<media::Player> player_;
};

} // namespace mediatest
