#include "media/engine.h"
#include "media/movie.h"
#include "media/playout.h"
#include "media/preroll.h"
#include "media/voice.h"

#include <QObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

namespace media {

namespace {

// Plays one movie at a time on an output. Each start is a Voice of its own;
// stopping lets the output fade it out.
class OutputPlayer final : public Player {
public:
    OutputPlayer(std::shared_ptr<Playout> output, Listener* listener)
        : output_(std::move(output)), listener_(listener),
          notice_(std::make_shared<EndNotice>(&receiver_, [this](uint64_t g) { ended(g); })) {}

    ~OutputPlayer() override {
        notice_->detach();
        dropVoice();
    }

    void setMovie(std::shared_ptr<Movie> movie) override {
        stop();
        movie_ = std::move(movie);
        // Movies of another engine cannot be played here; they are held all
        // the same, so that movie() gives back what was set.
        playable_ = std::dynamic_pointer_cast<const FileMovie>(movie_);
        position_ = 0;
        // The engine decoded its beginning when it opened it, at the rate
        // the output had then; at another rate it is decoded anew off this
        // thread, and a start before that is done has the output's decoding
        // thread decode it all.
        if (playable_)
            prepareBeginning(output_->rate());
    }

    std::shared_ptr<Movie> movie() const override { return movie_; }

    void play() override {
        if (!playable_ || playing_)
            return;
        output_->wake();
        startVoice();
        playing_ = true;
        if (listener_)
            listener_->played();
    }

    void stop() override {
        if (!playing_)
            return;
        position_ = livePosition();
        dropVoice();
        playing_ = false;
        if (listener_)
            listener_->stopped();
    }

    bool isPlaying() const override { return playing_; }

    double position() const override { return livePosition(); }

    void setPosition(double seconds) override {
        position_ = clampToMovie(seconds);
        if (playing_) {
            dropVoice();
            startVoice();
        }
    }

    void setVolume(double volume) override {
        volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
        if (voice_)
            voice_->setVolume(float(volume_));
    }

    double volume() const override { return volume_; }

private:
    double duration() const { return movie_ ? movie_->duration() : 0; }

    double clampToMovie(double seconds) const {
        if (!std::isfinite(seconds) || seconds < 0)
            return 0;
        return movie_ && duration() > 0 ? std::min(seconds, duration()) : (movie_ ? seconds : 0);
    }

    double livePosition() const {
        if (!playing_ || !voice_)
            return position_;
        const int64_t heard = voice_->heard(output_->playedFrames());
        return clampToMovie(position_ + double(heard) / voice_->rate());
    }

    void prepareBeginning(int rate) {
        if (keptPrerollOf(*playable_, rate))
            return;
        if (preparing_.valid() && preparing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return; // one at a time; the next start asks again
        preparing_ =
            std::async(std::launch::async, [movie = playable_, rate] { (void)prerollOf(*movie, rate); });
    }

    void startVoice() {
        const int64_t startSample =
            playable_->startSample() + std::llround(position_ * playable_->sampleRate());
        // The rate is read once: the voice, its preroll and the seconds it
        // is heard for all count at it, whatever the output does later.
        const int rate = output_->rate();
        std::shared_ptr<const Preroll> preroll;
        if (startSample == playable_->startSample()) {
            preroll = keptPrerollOf(*playable_, rate);
            if (!preroll)
                prepareBeginning(rate);
        }
        voice_ = std::make_shared<Voice>(playable_, startSample, float(volume_), rate, std::move(preroll));
        voice_->setEndNotice(notice_, ++generation_);
        output_->start(voice_);
    }

    void dropVoice() {
        if (!voice_)
            return;
        output_->stop(voice_);
        voice_.reset();
    }

    void ended(uint64_t generation) {
        if (generation != generation_ || !playing_ || !voice_)
            return;
        position_ = clampToMovie(position_ + double(voice_->heard(Voice::kNever)) / voice_->rate());
        dropVoice();
        playing_ = false;
        if (listener_)
            listener_->stopped();
    }

    const std::shared_ptr<Playout> output_;
    Listener* const listener_;
    QObject receiver_; // ends are delivered to it, so never after it is gone
    const std::shared_ptr<EndNotice> notice_;
    std::shared_ptr<Movie> movie_;
    std::shared_ptr<const FileMovie> playable_;
    std::shared_ptr<Voice> voice_;
    // A beginning being decoded for a rate the engine did not make it at;
    // waited for when the player goes.
    std::future<void> preparing_;
    // Every start has a number of its own; an end that does not carry the
    // number of the start now playing belongs to an earlier one.
    uint64_t generation_ = 0;
    double position_ = 0; // while stopped; where the sound started while playing
    double volume_ = 1;
    bool playing_ = false;
};

} // namespace

std::unique_ptr<Player> makeOutputPlayer(std::shared_ptr<Playout> output, Player::Listener* listener) {
    return std::make_unique<OutputPlayer>(std::move(output), listener);
}

} // namespace media
