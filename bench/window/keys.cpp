// Key to sound: from a key press on the main window ("a", "b" or "x") to the
// first sample on the sink's monitor, side by side with the player's own
// latency for the same calls made directly (stop, set the movie, position 0,
// play). Both start from a stopped player and silence, in alternation.
//
//   bench_keys [--presses N]

#include "audio/audiotypes.h"
#include "media/api.h"
#include "mediafiles.h"
#include "monitor.h"
#include "onset.h"
#include "qtwait.h"
#include "sine.h"
#include "stats.h"
#include "table.h"
#include "window/fenster1.h"
#include "window/movieplayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QUrl>
#include <iostream>

namespace {

constexpr double kHzA = 440, kHzB = 660;

// Sends the key through the application as a keyboard would deliver it: to
// the focused control, where the window's filter takes it first.
void pressKey(Fenster1& window, char key) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &window)
        target = &window;
    const auto code = static_cast<Qt::Key>(Qt::Key_A + (key - 'a'));
    const QString text(QChar::fromLatin1(key));
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

struct Series {
    std::vector<double> ms;
    int silent = 0;    // no sound within the timeout
    int wrongTone = 0; // sound, but not the file the key asked for
};

// Times one action from silence and checks that the expected tone came.
void timeOne(const bench::MonitorCapture& capture, const std::function<void()>& act, double expectedHz,
             Series* series) {
    const auto onset = bench::timeToSound(capture, act);
    if (!onset) {
        ++series->silent;
        return;
    }
    bench::pumpFor(80);
    // Past the fade-in, 50 ms of the tone tell 440 Hz from 660 Hz.
    const auto tone = capture.samples(onset->index + 960, onset->index + 960 + 2400);
    if (std::fabs(bench::zeroCrossingHz(tone, capture.rate()) - expectedHz) > 20)
        ++series->wrongTone;
    series->ms.push_back(onset->ms);
}

std::string describe(const char* who, const Series& s) {
    return std::string(who) + ": " + bench::summary(s.ms, 2) + " ms, " + std::to_string(s.silent) +
           " silent, " + std::to_string(s.wrongTone) + " wrong tone";
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    int presses = 24;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--presses")
            presses = std::max(3, std::atoi(argv[i + 1]));
    }
    if (!bench::privateSoundServer())
        return 2;
    const std::string figure = "Key to sound, median of " + std::to_string(presses) + " (ms)";

    bench::MediaFiles files;
    const QString a = files.sine48k(kHzA, 10, 0.5), b = files.sine48k(kHzB, 10, 0.5);
    if (a.isEmpty() || b.isEmpty()) {
        std::cerr << "bench_keys: " << files.error() << '\n';
        return 1;
    }
    bench::MonitorCapture capture;
    std::string error;
    if (!capture.start(&error)) {
        std::cerr << "bench_keys: " << error << '\n';
        return 1;
    }

    AudioTypes::Init(); // as the program's start-up does, so the window takes the drop
    Services services;
    services.beep = [] {};
    services.restartQuestion = [] { return true; };
    Fenster1 window(services);
    window.DropObject({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // The files open on a thread of their own; the drop is answered when
    // both have loaded.
    bench::pumpUntil([&] { return !window.OpeningFiles(); }, 10000);
    if (!window.files) {
        std::cerr << "bench_keys: the window did not take the two files\n";
        bench::publish({{figure, "n/a", "files not loaded", "window adds ≤ 2", "n/a"}});
        return 1;
    }
    bench::pumpFor(300);

    MoviePlayer* player = window.MoviePlayer1;
    Series keys, direct, warmUp;
    std::mt19937 rng(11);
    auto fromSilence = [&] {
        player->stop();
        bench::waitForQuiet(capture);
        bench::pauseAtRandom(rng, 5, 25);
    };
    // One warm-up round, then the measured ones.
    for (int i = 0; i <= presses; ++i) {
        const char key = "abx"[i % 3];
        const int sound = key == 'a' ? 1 : key == 'b' ? 2 : window.xvalue;
        const double hz = sound == 1 ? kHzA : kHzB;
        Series& k = i == 0 ? warmUp : keys;
        Series& d = i == 0 ? warmUp : direct;
        fromSilence();
        timeOne(capture, [&] { pressKey(window, key); }, hz, &k);
        fromSilence();
        const auto movie = sound == 1 ? window.FileA : window.FileB;
        timeOne(
            capture,
            [&] {
                player->stop();
                player->setMovie(movie);
                player->setPosition(0);
                player->play();
            },
            hz, &d);
        if (i == 0 && warmUp.ms.empty()) {
            std::cerr << "bench_keys: no sound reached the monitor\n";
            bench::publish({{figure, "n/a", "no sound", "window adds ≤ 2", "n/a"}});
            return 1;
        }
    }
    player->stop();
    std::cout << describe("key press", keys) << '\n' << describe("player alone", direct) << '\n';

    const double k = bench::median(keys.ms), d = bench::median(direct.ms);
    const bool faults = keys.silent + keys.wrongTone > 0;
    bench::publish({{figure, bench::fixed(k, 1), "player alone " + bench::fixed(d, 1),
                     "window adds ≤ 2 (adds " + bench::fixed(k - d, 1) + ")",
                     std::isnan(k - d) ? "n/a" : bench::met(k - d <= 2 && !faults)}});
    return 0;
}
