// Switch latency at the sound server: from the call that plays a new movie on
// a player that is already playing, until the movie's first sample reaches
// the null sink's monitor. Compared with a plain libpulse writer (5 ms target
// latency, the floor) and with QMediaPlayer on its FFmpeg backend, which runs
// in a child process because it can crash. Ours is also measured starting
// 10 s into a 60 s WAV, where no decoded beginning is kept to play from.
// And the shape of a switch at the sink: between two constant levels, how
// many frames lie from the old sound's last unfaded frame to the new sound's
// first frame (0 for a crossfade, a fade and more for a fade out, silence and
// a fade in), and how much that varies from switch to switch.
//
//   bench_switch [--switches N] [--only ours|reference|qmediaplayer]
//                [--output libpulse|pipewire] [--buffer-ms B] [--latency-ms L] [--quantum N]

#include "media/engine.h"
#include "media/movie.h"
#include "media/voice.h"
#include "mediafiles.h"
#include "monitor.h"
#include "onset.h"
#include "playeroutput.h"
#include "process.h"
#include "qtwait.h"
#include "refwriter.h"
#include "server.h"
#include "stats.h"
#include "table.h"

#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

namespace {

constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 0.5;

// A player seen from the benchmark: it is playing silence, and a switch
// makes it play the tone instead (and back).
class Switcher {
public:
    virtual ~Switcher() = default;
    virtual bool begin(std::string* error) = 0; // starts playing silence
    virtual void toTone() = 0;
    virtual void toSilence() = 0;
};

// A start inside a long movie: 10 s into a 60 s WAV.
constexpr int kLongToneSeconds = 60;
constexpr double kInsideSeconds = 10;
const std::string insideText = "10 s into a 60 s WAV";

class OursSwitcher : public Switcher {
public:
    // toneFrom: where in the tone each switch starts it, in seconds.
    OursSwitcher(QString silence, QString tone, std::shared_ptr<media::Playout> output, double toneFrom = 0)
        : silencePath_(std::move(silence)), tonePath_(std::move(tone)), output_(std::move(output)),
          toneFrom_(toneFrom) {}

    bool begin(std::string* error) override {
        QString why;
        silence_ = media::FileMovie::open(silencePath_, &why);
        if (silence_)
            tone_ = media::FileMovie::open(tonePath_, &why);
        if (!silence_ || !tone_) {
            *error = "Movie::open: " + why.toStdString();
            return false;
        }
        engine_ = media::makeEngine(output_);
        player_ = engine_->makePlayer(nullptr);
        switchTo(silence_, 0);
        return true;
    }
    void toTone() override { switchTo(tone_, toneFrom_); }
    void toSilence() override { switchTo(silence_, 0); }

private:
    void switchTo(const std::shared_ptr<media::Movie>& movie, double from) {
        player_->setMovie(movie);
        player_->setPosition(from);
        player_->play();
    }

    QString silencePath_, tonePath_;
    std::shared_ptr<media::Movie> silence_, tone_;
    std::shared_ptr<media::Playout> output_;
    double toneFrom_ = 0;
    std::unique_ptr<media::Engine> engine_;
    std::unique_ptr<media::Player> player_;
};

class QMediaPlayerSwitcher : public Switcher {
public:
    QMediaPlayerSwitcher(QString silence, QString tone)
        : silence_(QUrl::fromLocalFile(silence)), tone_(QUrl::fromLocalFile(tone)) {}

    bool begin(std::string*) override {
        player_.setAudioOutput(&output_);
        switchTo(silence_);
        return true;
    }
    void toTone() override { switchTo(tone_); }
    void toSilence() override { switchTo(silence_); }

private:
    void switchTo(const QUrl& url) {
        player_.setSource(url);
        player_.setPosition(0);
        player_.play();
    }

    QUrl silence_, tone_;
    QAudioOutput output_;
    QMediaPlayer player_;
};

// The floor: a libpulse writer with a 5 ms target latency.
class ReferenceSwitcher : public Switcher {
public:
    bool begin(std::string* error) override { return writer_.start(error); }
    void toTone() override { writer_.play(kToneHz, kToneAmplitude); }
    void toSilence() override { writer_.silence(); }
    bench::ReferenceWriter& writer() { return writer_; }

private:
    bench::ReferenceWriter writer_{5};
};

struct Measured {
    std::vector<double> latencies;
    int missed = 0;
    std::string error;
};

// One warm-up switch, then `switches` measured ones: each from silence (the
// monitor quiet for a while) to the tone, after a random pause.
Measured measure(Switcher& s, const bench::MonitorCapture& capture, int switches,
                 const std::function<void()>& afterEach = {}) {
    Measured m;
    if (!s.begin(&m.error))
        return m;
    bench::pumpFor(300);
    std::mt19937 rng(7);
    for (int i = 0; i <= switches; ++i) {
        s.toSilence();
        if (!bench::waitForQuiet(capture)) {
            m.error = "the monitor never fell silent";
            return m;
        }
        bench::pauseAtRandom(rng, 5, 25);
        const auto onset = bench::timeToSound(capture, [&] { s.toTone(); });
        if (i == 0 && !onset) {
            m.error = "no sound at the first switch";
            return m;
        }
        if (i == 0)
            continue;
        if (onset)
            m.latencies.push_back(onset->ms);
        else
            ++m.missed;
        if (afterEach)
            afterEach();
        bench::pumpFor(60);
    }
    return m;
}

std::string describe(const char* who, const Measured& m) {
    std::string s = std::string(who) + ": " + bench::summary(m.latencies, 2) + " ms";
    if (m.missed)
        s += ", " + std::to_string(m.missed) + " switches without sound";
    if (!m.error.empty())
        s += ", error: " + m.error;
    return s;
}

// The switch between two constant levels as the sink played it, found on
// the monitor: the old level holds exactly up to the old sound's last
// unfaded frame, and the new level is reached exactly at the end of the new
// sound's fade in, which began fadeFrames before. nullopt when either is not
// in the recording.
std::optional<int64_t> switchOffset(const std::vector<float>& heard, int64_t fadeFrames) {
    if (heard.size() < 2)
        return std::nullopt;
    const float from = heard.front(), to = heard.back();
    const auto same = [](float a, float b) { return std::abs(a - b) < 1e-5f; };
    size_t departs = 0;
    while (departs < heard.size() && same(heard[departs], from))
        ++departs;
    if (departs == 0 || departs == heard.size())
        return std::nullopt;
    size_t reached = departs;
    while (reached < heard.size() && !same(heard[reached], to))
        ++reached;
    if (reached == heard.size())
        return std::nullopt;
    return int64_t(reached) - fadeFrames - int64_t(departs - 1);
}

struct Spread {
    std::vector<double> offsets; // frames, one per switch
    int missed = 0;
    std::string error;
};

// Switches back and forth between a level of +0.5 and one of -0.5, each a
// while after the last, and finds each switch in the monitor's recording.
Spread measureSpread(const QString& plus, const QString& minus, std::shared_ptr<media::Playout> output,
                     const bench::MonitorCapture& capture, int switches) {
    Spread s;
    QString why;
    const auto a = media::FileMovie::open(plus, &why);
    const auto b = a ? media::FileMovie::open(minus, &why) : nullptr;
    if (!a || !b) {
        s.error = "Movie::open: " + why.toStdString();
        return s;
    }
    auto engine = media::makeEngine(std::move(output));
    auto player = engine->makePlayer(nullptr);
    const auto play = [&](const std::shared_ptr<media::Movie>& movie) {
        player->setMovie(movie);
        player->setPosition(0);
        player->play();
    };
    play(a);
    bench::pumpFor(300);
    std::mt19937 rng(11);
    const int64_t fade = media::Voice::fadeFramesAt(capture.rate());
    for (int i = 0; i < switches; ++i) {
        bench::pauseAtRandom(rng, 30, 60);
        const size_t from = capture.size();
        play(i % 2 ? a : b);
        bench::pumpFor(80);
        const auto offset = switchOffset(capture.samples(from, capture.size()), fade);
        if (offset)
            s.offsets.push_back(double(*offset));
        else
            ++s.missed;
    }
    player->stop();
    bench::pumpFor(50);
    return s;
}

struct Args {
    int switches = 25;
    std::string only;
    std::string child;
};

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--switches" && i + 1 < argc)
            a.switches = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            a.only = argv[++i];
        else if (arg == "--child" && i + 1 < argc)
            a.child = argv[++i];
        else if (bench::isOutputOption(arg) && i + 1 < argc)
            ++i; // read by bench::playerOutput
    }
    return a;
}

int runQMediaPlayerChild(const Args& args, const QString& silence, const QString& tone) {
    bench::MonitorCapture capture;
    std::string error;
    if (!capture.start(&error)) {
        bench::report("error", error);
        return 1;
    }
    QMediaPlayerSwitcher player(silence, tone);
    const Measured m = measure(player, capture, args.switches);
    for (double l : m.latencies)
        bench::report("latency", l);
    bench::report("median", bench::median(m.latencies));
    bench::report("missed", m.missed);
    std::cerr << describe("QMediaPlayer (FFmpeg backend)", m) << '\n';
    return m.latencies.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    const Args args = parse(argc, argv);
    if (!bench::privateSoundServer())
        return 2;

    bench::MediaFiles files;
    const QString silence = files.silence48k(30);
    const QString tone = files.sine48k(kToneHz, 5, kToneAmplitude);
    const QString longTone = files.sine48k(kToneHz, kLongToneSeconds, kToneAmplitude);
    const QString plus = files.level48k(0.5, 30), minus = files.level48k(-0.5, 30);
    if (silence.isEmpty() || tone.isEmpty() || longTone.isEmpty() || plus.isEmpty() || minus.isEmpty()) {
        std::cerr << "bench_switch: " << files.error() << '\n';
        return 1;
    }
    if (args.child == "qmediaplayer")
        return runQMediaPlayerChild(args, silence, tone);

    bench::MonitorCapture capture;
    std::string error;
    if (!capture.start(&error)) {
        std::cerr << "bench_switch: " << error << '\n';
        return 1;
    }
    const auto wanted = [&](const char* name) { return args.only.empty() || args.only == name; };
    std::cout << "server " << bench::soundServer() << '\n';

    Measured reference, ours, oursInside;
    std::string path = bench::soundServer(); // the way our sound takes
    std::vector<double> referenceStream;
    if (wanted("reference")) {
        ReferenceSwitcher writer;
        reference = measure(writer, capture, args.switches,
                            [&] { referenceStream.push_back(writer.writer().streamLatencyMs()); });
        if (reference.error.empty() && writer.writer().failed())
            reference.error = "pa_simple_write failed";
        std::cout << describe("reference writer", reference)
                  << "\n  its stream latency as reported: " << bench::summary(referenceStream, 2) << " ms\n";
    }
    if (wanted("ours")) {
        const bench::PlayerOutput output = bench::playerOutput(argc, argv);
        path = bench::soundPath(output);
        OursSwitcher player(silence, tone, output.output);
        ours = measure(player, capture, args.switches);
        std::cout << describe(("ours, " + output.description + ", " + bench::deviceBuffer(output)).c_str(),
                              ours)
                  << '\n';
    }
    if (wanted("ours")) {
        // A start inside a movie has no decoded beginning to play from
        // memory: the decoder opens, seeks and decodes its first block first.
        const bench::PlayerOutput output = bench::playerOutput(argc, argv);
        OursSwitcher player(silence, longTone, output.output, kInsideSeconds);
        oursInside = measure(player, capture, args.switches);
        std::cout << describe(insideText.c_str(), oursInside) << '\n';
    }
    Spread spread;
    if (wanted("ours")) {
        const bench::PlayerOutput output = bench::playerOutput(argc, argv);
        spread = measureSpread(plus, minus, output.output, capture, args.switches);
        std::cout << "switch shape, old sound's last unfaded frame to new sound's first frame: "
                  << bench::summary(spread.offsets, 0) << " frames";
        if (spread.missed)
            std::cout << ", " << spread.missed << " switches not found";
        if (!spread.error.empty())
            std::cout << ", error: " << spread.error;
        std::cout << '\n';
    }
    double qmp = NAN;
    std::string qmpOutcome = "not run";
    if (wanted("qmediaplayer")) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_MEDIA_BACKEND", "ffmpeg");
        const auto child = bench::runChild(
            QCoreApplication::applicationFilePath(),
            {"--child", "qmediaplayer", "--switches", QString::number(args.switches)}, env, 120000);
        qmp = child.number("median");
        qmpOutcome = child.outcome;
        std::cout << "QMediaPlayer (FFmpeg backend), child process: " << child.outcome << ", median "
                  << bench::fixed(qmp, 2) << " ms\n";
    }
    if (!capture.failure().empty())
        std::cout << "capture: " << capture.failure() << '\n';

    const double oursMs = bench::median(ours.latencies);
    const double refMs = bench::median(reference.latencies);
    const std::string n = std::to_string(args.switches);
    std::vector<bench::Row> rows;
    // Through PulseAudio: within 2 ms of that floor. Through pipewire-pulse:
    // no slower than the floor. Through PipeWire's own API, which skips the
    // protocol's translation: 8 ms at most and quicker than the floor.
    // Quicker than Qt's own player every way; each comparison that did not
    // run leaves the verdict open.
    if (wanted("ours")) {
        const bool native = path == "PipeWire", pulse = path == "PulseAudio";
        const bool measured = !std::isnan(oursMs) && !std::isnan(qmp) && !std::isnan(refMs);
        const bool met = (native  ? oursMs <= 8 && oursMs < refMs
                          : pulse ? oursMs <= refMs + 2
                                  : oursMs <= refMs) &&
                         oursMs < qmp;
        rows.push_back({bench::underName("Switch latency, median of " + n + " (ms)", path),
                        bench::fixed(oursMs, 1),
                        "QMediaPlayer (FFmpeg) " + (std::isnan(qmp) ? qmpOutcome : bench::fixed(qmp, 1)) +
                            "; raw pa_simple writer " + bench::fixed(refMs, 1),
                        native  ? "≤ 8, < writer, < QMediaPlayer"
                        : pulse ? "≤ writer + 2 = " + bench::fixed(refMs + 2, 1) + ", < QMediaPlayer"
                                : "≤ writer, < QMediaPlayer",
                        measured ? bench::met(met) : "n/a"});
    }
    // A start inside a long WAV is as quick as one from the beginning, give
    // or take what opening a decoder costs (the same allowance as a first
    // play after rest).
    const double insideMs = bench::median(oursInside.latencies);
    if (wanted("ours"))
        rows.push_back(
            {bench::underName("Switch latency, " + insideText + ", median of " + n + " (ms)", path),
             bench::fixed(insideMs, 1), "from the start " + bench::fixed(oursMs, 1),
             "≤ from the start + 20 = " + bench::fixed(oursMs + 20, 1),
             std::isnan(insideMs) || std::isnan(oursMs) ? "n/a" : bench::met(insideMs <= oursMs + 20)});
    // A switch is a crossfade: the new sound begins where the old one
    // begins to fade, with no silence between, the same at every switch to
    // within one cycle of the server (PipeWire's 256 frames; PulseAudio's
    // sink takes 3 ms, 144 frames, at a time).
    if (wanted("ours")) {
        const bool found = !spread.offsets.empty() && spread.missed == 0;
        const double lo = found ? *std::min_element(spread.offsets.begin(), spread.offsets.end()) : NAN;
        const double hi = found ? *std::max_element(spread.offsets.begin(), spread.offsets.end()) : NAN;
        const int period = path == "PulseAudio" ? 144 : 256;
        rows.push_back(
            {bench::underName("Switch spread, last unfaded old frame to first new frame, " + n +
                                  " switches (frames)",
                              path),
             found ? bench::fixed(hi - lo, 0) : "n/a",
             "offset " + (found ? bench::fixed(lo, 0) + " to " + bench::fixed(hi, 0) : "not found"),
             "spread ≤ " + std::to_string(period) + " (one period), offset ≤ 0",
             found ? bench::met(hi - lo <= period && hi <= 0) : "n/a"});
    }
    // What the reference measured beyond the latency its own stream reports
    // is the way back from the sink to us: the capture path.
    const double refStream = bench::median(referenceStream);
    if (wanted("reference"))
        rows.push_back(
            {bench::underServer("Capture path latency (ms)"), bench::fixed(refMs - refStream, 2),
             "writer " + bench::fixed(refMs, 2) + " − its stream's own " + bench::fixed(refStream, 2), "-",
             "-"});
    bench::publish(rows);
    return 0;
}
