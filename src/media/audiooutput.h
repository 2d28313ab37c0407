#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

class Voice;

// Where the players' sound goes: one stream at a fixed rate that mixes
// whatever voices are playing. Each output decodes on a thread of its own
// and feeds its destination from another, so that nothing on the GUI thread
// can starve the sound. Switching movies only changes the voices; the stream
// itself stays open.
//
// Kinds: DeviceOutput (the sound device), SilentClockOutput (no device; time
// passes on the steady clock) and RecordingOutput (keeps exactly what would
// have been played, for tests).
class AudioOutput {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    virtual ~AudioOutput();

    // The sound device, shared by every player of the process. It keeps
    // time like a silent clock while there is no device or it is lost.
    static std::shared_ptr<AudioOutput> device();

    // Frames the listener has heard so far: what was handed on, less what
    // still waits in the device's buffer.
    int64_t playedFrames() const;
    // Frames still waiting in the device's buffer.
    virtual int64_t pendingFrames() const { return 0; }
    // Blocks in which the device ran dry or a playing voice had nothing
    // decoded in time.
    int64_t glitches() const { return glitches_.load(); }

    // The players' side.
    void addVoice(std::shared_ptr<Voice> voice);
    // Called before every start: a lost device is tried again.
    virtual void wake() {}

protected:
    AudioOutput();
    // Mixes the playing voices into out (frames stereo frames). With wait,
    // waits for decoding to catch up instead of counting a glitch.
    void render(float* out, int frames, bool wait = false);
    // Lets finished voices go and reports ends; after the block has been
    // handed on.
    void settle();
    void countGlitch() { glitches_.fetch_add(1); }
    int64_t writtenFrames() const { return written_.load(); }
    // A device that lost its buffer: what waited there was never heard.
    void forgetPending(int64_t frames) { written_.fetch_sub(frames); }
    // The most derived class stops its own thread first, then this.
    void stopDecoding();

private:
    void decodeLoop();

    std::mutex voicesMutex_;
    std::condition_variable voicesChanged_;
    std::vector<std::shared_ptr<Voice>> voices_;
    std::vector<std::shared_ptr<Voice>> retired_; // released by the decoding thread
    bool quit_ = false;
    std::vector<std::shared_ptr<Voice>> mixing_; // the feeding thread's copy
    std::atomic<int64_t> written_{0};
    std::atomic<int64_t> glitches_{0};
    std::thread decoder_;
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

// Records exactly what would have been played, for tests. Manual pace plays
// only what advance() asks for, waiting for decoding, so that the record is
// the same on a loaded machine; real-time pace runs on the steady clock like
// the silent clock.
//
//   auto out = std::make_shared<media::RecordingOutput>();
//   media::MoviePlayer player(nullptr, out);
//   player.setMovie(movie); player.play(); out->advance(4800);
//   std::vector<float> heard = out->takeRecording(); // interleaved stereo
class RecordingOutput : public SilentClockOutput {
public:
    enum class Pace { Manual, RealTime };
    explicit RecordingOutput(Pace pace = Pace::Manual);
    ~RecordingOutput() override;

    // Manual pace: plays frames stereo frames now.
    void advance(int frames);
    // Interleaved stereo floats at kRate recorded so far; taking empties the record.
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
