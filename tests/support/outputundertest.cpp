/*
 * Decides which of two audio outputs the tests play through and builds it. The environment
 * variable wins when it is set, otherwise the servers are probed, and makeOutput repeats that
 * decision on each call.
 */
#include "outputundertest.h"

#include "media/deviceoutput.h"
#include "media/outputchoice.h"
#include "media/pipewireoutput.h"

#include <QByteArray>
#include <QtGlobal>

namespace soundtest {

Output outputUnderTest() {
    const QByteArray named = qgetenv("SONIVARA_TEST_OUTPUT");
    if (named == "pipewire")
        return Output::PipeWire;
    if (named == "libpulse")
        return Output::LibPulse;
    // An unset variable reads as empty and goes on to the probe, while any other unknown name ends
    // the test process, so a typing error cannot silently test the wrong output.
    if (!named.isEmpty())
        qFatal("SONIVARA_TEST_OUTPUT is '%s': libpulse or pipewire", named.constData());
    return media::chooseOutput(media::probeSoundServers()) == media::OutputKind::PipeWire ? Output::PipeWire
                                                                                          : Output::LibPulse;
}

const char* nameOf(Output output) {
    return output == Output::PipeWire ? "PipeWire output" : "libpulse output";
}

std::shared_ptr<media::AudioOutput> makeOutput(int restMs) {
    if (outputUnderTest() == Output::PipeWire) {
        media::PipeWireOutput::Options options;
        options.restMs = restMs;
        return std::make_shared<media::PipeWireOutput>(options);
    }
    media::DeviceOutput::Options options;
    options.restMs = restMs;
    return std::make_shared<media::DeviceOutput>(options);
}

} // namespace soundtest
