// Which output the program plays on: the rule over what answers, then the
// rule at work on real servers of each kind, each a private one of the
// test's own (never the harness's), and what the program says when nothing
// answers at all.
#include "media/outputchoice.h"
#include "media/pipewiresink.h"
#include "media/playout.h"
#include "media/pulsesink.h"
#include "soundserver.h"

#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using media::OutputKind;
using media::SoundServers;

Q_DECLARE_METATYPE(OutputKind)

namespace {

// What the process writes on standard error while f runs.
template <typename F> QByteArray stderrOf(F f) {
    QTemporaryFile file;
    if (!file.open())
        return "cannot capture standard error";
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    f();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}

const char* kindName(OutputKind kind) {
    switch (kind) {
    case OutputKind::PipeWire:
        return "PipeWire";
    case OutputKind::Pulse:
        return "libpulse";
    case OutputKind::None:
        return "none";
    }
    return "?";
}

} // namespace

class TestOutputChoice : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void onRealServers_data();
    void onRealServers();
    void noServerSaysSoOnce();
};

void TestOutputChoice::rule_data() {
    QTest::addColumn<SoundServers>("servers");
    QTest::addColumn<OutputKind>("kind");
    // pipeWire, pipeWireSink, pulse, pulseIsPipeWire
    QTest::newRow("PipeWire desktop") << SoundServers{true, true, true, true} << OutputKind::PipeWire;
    QTest::newRow("PipeWire without pipewire-pulse")
        << SoundServers{true, true, false, false} << OutputKind::PipeWire;
    QTest::newRow("PipeWire serving, its sinks not there yet")
        << SoundServers{true, false, true, true} << OutputKind::PipeWire;
    QTest::newRow("PulseAudio, PipeWire beside it for the screen")
        << SoundServers{true, false, true, false} << OutputKind::Pulse;
    QTest::newRow("PulseAudio alone") << SoundServers{false, false, true, false} << OutputKind::Pulse;
    QTest::newRow("pipewire-pulse, PipeWire's own socket out of reach")
        << SoundServers{false, false, true, true} << OutputKind::Pulse;
    QTest::newRow("PipeWire for the screen only, no sound server")
        << SoundServers{true, false, false, false} << OutputKind::None;
    QTest::newRow("nothing") << SoundServers{} << OutputKind::None;
}

void TestOutputChoice::rule() {
    QFETCH(SoundServers, servers);
    QFETCH(OutputKind, kind);
    QCOMPARE(kindName(media::chooseOutput(servers)), kindName(kind));
}

void TestOutputChoice::onRealServers_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("pipeWire");
    QTest::addColumn<bool>("pipeWireSink");
    QTest::addColumn<OutputKind>("kind");
    QTest::addColumn<bool>("pipeWireInstalled"); // else only its library is there, without its configuration
    // First: PipeWire's first use in the process, before any configuration
    // it found could have quietened its log.
    QTest::newRow("PulseAudio, PipeWire's library alone")
        << "pulseaudio" << false << false << OutputKind::Pulse << false;
    QTest::newRow("PulseAudio") << "pulseaudio" << false << false << OutputKind::Pulse << true;
    QTest::newRow("PipeWire with pipewire-pulse")
        << "pipewire" << true << true << OutputKind::PipeWire << true;
    QTest::newRow("PulseAudio, PipeWire beside it for the screen")
        << "pulseaudio+pipewire" << true << false << OutputKind::Pulse << true;
}

void TestOutputChoice::onRealServers() {
    QFETCH(QString, server);
    QFETCH(bool, pipeWire);
    QFETCH(bool, pipeWireSink);
    QFETCH(OutputKind, kind);
    QFETCH(bool, pipeWireInstalled);
    if (QStandardPaths::findExecutable("pactl").isEmpty() ||
        QStandardPaths::findExecutable("pipewire").isEmpty())
        QSKIP("needs PulseAudio, PipeWire and pactl");
    QTemporaryDir dir;
    soundtest::SoundServer sound(dir.filePath("server"), server);
    sound.aimHere();
    QString err;
    QVERIFY2(sound.start(&err), qPrintable(err));
    const QByteArray configDir = qgetenv("PIPEWIRE_CONFIG_DIR");
    const auto restore = qScopeGuard([&] {
        if (configDir.isNull())
            qunsetenv("PIPEWIRE_CONFIG_DIR");
        else
            qputenv("PIPEWIRE_CONFIG_DIR", configDir);
    });
    if (!pipeWireInstalled)
        qputenv("PIPEWIRE_CONFIG_DIR", dir.filePath("no-pipewire-config").toLocal8Bit());

    const SoundServers found = media::probeSoundServers();
    QCOMPARE(found.pipeWire, pipeWire);
    QCOMPARE(found.pipeWireSink, pipeWireSink);
    QCOMPARE(kindName(media::chooseOutput(found)), kindName(kind));

    // The program's device is of that kind, and a normal start says nothing.
    std::shared_ptr<media::Playout> device;
    const QByteArray said = stderrOf([&] { device = media::Playout::device(); });
    QCOMPARE(said, QByteArray());
    if (kind == OutputKind::PipeWire)
        QVERIFY(dynamic_cast<const media::PipeWireSink*>(&device->sink()));
    else
        QVERIFY(dynamic_cast<const media::PulseSink*>(&device->sink()));
    QTRY_VERIFY(device->hasDevice());
}

void TestOutputChoice::noServerSaysSoOnce() {
    QTemporaryDir dir;
    soundtest::SoundServer nothing(dir.filePath("none"));
    nothing.aimHere(); // a folder where no server runs
    std::shared_ptr<media::Playout> device;
    const QByteArray said = stderrOf([&] { device = media::Playout::device(); });
    QVERIFY(device);
    QVERIFY(!device->hasDevice());
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.startsWith("sonivara: "), said.constData());
    // While it lives, the device is shared and asks nothing again.
    QCOMPARE(stderrOf([&] { QCOMPARE(media::Playout::device(), device); }), QByteArray());
}

QTEST_GUILESS_MAIN(TestOutputChoice)
#include "tst_outputchoice.moc"
