#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

class Voice;

// Where the players' sound goes: one stream at a fixed rate, fed from a
// thread of its own, mixing whatever voices are playing. Switching movies
// only changes the voices; the stream itself stays open.
class AudioOutput {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    virtual ~AudioOutput();

    // The sound device, shared by every player of the process. It keeps time
    // like a silent clock while there is no device or the device is lost.
    static std::shared_ptr<AudioOutput> device();

    // Frames the listener has heard so far: what was handed on, less what
    // still waits in the device's buffer.
    int64_t playedFrames() const;
    // Frames still waiting in the device's buffer.
    virtual int64_t pendingFrames() const { return 0; }
    // Blocks where the device ran dry, or a voice had nothing ready in time.
    int64_t glitches() const { return glitches_.load(); }

    // The players' side.
    void addVoice(std::shared_ptr<Voice> voice);
    // Called before every start: a lost device is tried again.
    virtual void wake() {}

protected:
    AudioOutput() = default;
    // Mixes the playing voices into out (frames stereo frames); on the
    // output's thread.
    void render(float* out, int frames);
    // Lets finished voices go and reports ends; after the block has been
    // handed on.
    void settle();
    void countGlitch() { glitches_.fetch_add(1); }
    int64_t writtenFrames() const { return written_.load(); }
    // A device that lost its buffer forgets what was waiting in it.
    void forgetPending(int64_t frames) { written_.fetch_sub(frames); }

private:
    std::mutex voicesMutex_;
    std::vector<std::shared_ptr<Voice>> voices_;
    std::vector<std::shared_ptr<Voice>> mixing_; // the output thread's copy
    std::atomic<int64_t> written_{0};
    std::atomic<int64_t> glitches_{0};
};

// No device at all: time passes on the steady clock and the sound is thrown
// away. Keeps the player's contract (positions, ends) without hardware.
class SilentClockOutput : public AudioOutput {
public:
    SilentClockOutput();
    ~SilentClockOutput() override;

protected:
    struct Unstarted {};
    explicit SilentClockOutput(Unstarted) {}
    // The most derived class starts the clock once it is whole, and stops it
    // before it comes apart.
    void startClock();
    void stopClock();
    // Called with every block; the recording output keeps them.
    virtual void consume(const float* block, int frames);

private:
    void run();
    std::mutex mutex_;
    std::condition_variable wakeup_;
    bool quit_ = false;
    std::thread thread_;
};

// Records exactly what would have been played, for tests. Paced by the
// steady clock like the silent clock, or, when manual, only by advance().
class RecordingOutput : public SilentClockOutput {
public:
    enum class Pace { RealTime, Manual };
    explicit RecordingOutput(Pace pace = Pace::Manual);
    ~RecordingOutput() override;

    // Manual pace: plays frames stereo frames now.
    void advance(int frames);
    // Interleaved stereo floats recorded so far; taking empties the record.
    std::vector<float> recording() const;
    std::vector<float> takeRecording();

protected:
    void consume(const float* block, int frames) override;

private:
    Pace pace_;
    mutable std::mutex recordMutex_;
    std::vector<float> record_;
};

} // namespace media
