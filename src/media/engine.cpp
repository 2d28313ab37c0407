#include "media/engine.h"

#include "media/ffmpeg.h"
#include "media/lineup.h"
#include "media/movie.h"
#include "media/playout.h"
#include "media/preroll.h"

namespace media {

namespace {

class OutputEngine final : public Engine {
public:
    explicit OutputEngine(std::shared_ptr<Playout> output) : output_(std::move(output)) {}

    using Engine::open;
    std::shared_ptr<Movie> open(const QByteArray& localPath, QString* error, std::stop_token stop) override {
        auto movie = FileMovie::open(localPath, error, std::move(stop));
        // Its beginning is decoded here, on the caller's thread, so that the
        // first start plays from memory and the GUI thread never decodes.
        if (movie)
            (void)prerollOf(*movie, output_->rate());
        return movie;
    }

    Pair lineUp(std::shared_ptr<Movie> a, std::shared_ptr<Movie> b, std::stop_token stop) override {
        return media::lineUp(a, b, output_->rate(), std::move(stop));
    }

    std::unique_ptr<Player> makePlayer(Player::Listener* listener) override {
        return makeOutputPlayer(output_, listener);
    }

private:
    // Players share it; it closes (after its fade) once the last of them
    // and the engine are gone.
    std::shared_ptr<Playout> output_;
};

} // namespace

std::unique_ptr<Engine> makeEngine(std::shared_ptr<Playout> output) {
    ff::silenceLog();
    return std::make_unique<OutputEngine>(output ? std::move(output) : Playout::device());
}

} // namespace media
