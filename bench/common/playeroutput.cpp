#include "playeroutput.h"

#include "media/outputchoice.h"
#include "media/pipewiresink.h"
#include "media/playout.h"
#include "media/pulsesink.h"
#include "server.h"

#include <algorithm>
#include <cstdlib>

namespace bench {

namespace {

bool programChoosesPipeWire() {
    return media::chooseOutput(media::probeSoundServers()) == media::OutputKind::PipeWire;
}

} // namespace

bool isOutputOption(const std::string& arg) {
    return arg == "--output" || arg == "--buffer-ms" || arg == "--latency-ms" || arg == "--quantum";
}

// Copies each option together with its value. Stopping at i + 1 < argc leaves out an option that
// ends the line without one.
QStringList outputArguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i + 1 < argc; ++i)
        if (isOutputOption(argv[i]))
            args << argv[i] << argv[i + 1];
    return args;
}

PlayerOutput playerOutput(int argc, char** argv) {
    media::PulseSink::Options pulse;
    media::PipeWireSink::Options native;
    std::string kind;
    bool pulseOptions = false;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--output") {
            kind = argv[i + 1];
        } else if (a == "--buffer-ms") {
            pulse.bufferMs = std::max(1, std::atoi(argv[i + 1]));
            pulseOptions = true;
        } else if (a == "--latency-ms") {
            pulse.latencyMs = std::max(1, std::atoi(argv[i + 1]));
            pulseOptions = true;
        } else if (a == "--quantum") {
            native.quantumFrames = std::max(1, std::atoi(argv[i + 1]));
            kind = "pipewire";
        }
    }
    PlayerOutput out;
    if (kind == "pipewire") {
        out.output = std::make_shared<media::Playout>(std::make_unique<media::PipeWireSink>(native));
        out.description = "PipeWire output, " + std::to_string(native.quantumFrames) + "-frame cycle asked";
    } else if (kind == "libpulse" || pulseOptions) {
        out.output = std::make_shared<media::Playout>(std::make_unique<media::PulseSink>(pulse));
        out.description = "libpulse output, " + std::to_string(pulse.bufferMs) +
                          " ms buffer asked, sink latency " +
                          (pulse.latencyMs > 0 ? std::to_string(pulse.latencyMs) + " ms asked" : "by server");
    }
    return out;
}

std::string deviceBuffer(const PlayerOutput& chosen) {
    const auto output = chosen.output ? chosen.output : media::Playout::device();
    if (dynamic_cast<const media::PipeWireSink*>(&output->sink()))
        return output->hasDevice() ? "PipeWire, no buffer of ours (mixed per graph cycle)" : "no device";
    const auto* device = dynamic_cast<const media::PulseSink*>(&output->sink());
    if (!device || !output->hasDevice())
        return "no device";
    const int frames = device->bufferFrames();
    const int rate = output->rate();
    return "device buffer " + std::to_string(frames) + " frames (" + std::to_string(frames * 1000 / rate) +
           "." + std::to_string(frames * 10000 / rate % 10) + " ms at " + std::to_string(rate) + " Hz)";
}

std::string soundPath(const PlayerOutput& chosen) {
    const bool native = chosen.output
                            ? dynamic_cast<const media::PipeWireSink*>(&chosen.output->sink()) != nullptr
                            : programChoosesPipeWire();
    return native ? "PipeWire" : soundServer();
}

std::string soundPath(int argc, char** argv) {
    std::string kind;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--output")
            kind = argv[i + 1];
        else if (a == "--quantum")
            kind = "pipewire";
        else if (a == "--buffer-ms" || a == "--latency-ms")
            kind = kind.empty() ? "libpulse" : kind;
    }
    const bool native = kind.empty() ? programChoosesPipeWire() : kind == "pipewire";
    return native ? "PipeWire" : soundServer();
}

std::string underPath(const std::string& figure, const PlayerOutput& chosen) {
    return underName(figure, soundPath(chosen));
}

} // namespace bench
