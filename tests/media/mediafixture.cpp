#include "mediafixture.h"

#include <QProcess>
#include <cmath>

namespace mediatest {

namespace {

double chirp(double f0, double slope, double t) {
    return 0.5 * std::sin(2 * M_PI * (f0 * t + slope / 2 * t * t));
}

QString toneExpression(Tone tone) {
    switch (tone) {
    case Tone::Chirp:
        return QStringLiteral("0.5*sin(2*PI*(400*t+200*t*t))|0.5*sin(2*PI*(1800*t-150*t*t))");
    case Tone::MonoChirp:
        return QStringLiteral("0.5*sin(2*PI*(400*t+200*t*t))");
    case Tone::Sine:
        return QStringLiteral("0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t)");
    }
    return {};
}

} // namespace

double toneSample(Tone tone, int channel, double t) {
    switch (tone) {
    case Tone::Chirp:
        return channel == 0 ? chirp(400, 400, t) : chirp(1800, -300, t);
    case Tone::MonoChirp:
        return chirp(400, 400, t);
    case Tone::Sine:
        return 0.5 * std::sin(2 * M_PI * 1000 * t);
    }
    return 0;
}

QString runFfmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("ffmpeg %1 failed: %2")
            .arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
    return {};
}

QString makeSound(const QTemporaryDir& dir, const QString& name, const QStringList& encodeArgs, int rate,
                  double seconds, Tone tone, QString* error) {
    const QString src =
        QStringLiteral("aevalsrc=%1:s=%2:d=%3").arg(toneExpression(tone)).arg(rate).arg(seconds);
    const QString path = dir.filePath(name);
    const QString err = runFfmpeg(QStringList{"-f", "lavfi", "-i", src} + encodeArgs + QStringList{path});
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return {};
    }
    return path;
}

} // namespace mediatest
