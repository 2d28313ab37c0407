#include "mediafixture.h"

#include <QFile>
#include <QProcess>

#include <cstring>

namespace mediatest {

QString runFfmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("ffmpeg %1 failed: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
    return {};
}

QString makeSine(const QTemporaryDir& dir, const QString& name, const QStringList& encodeArgs, int rate,
                 double seconds, double leftHz, double rightHz, QString* error)
{
    const QString left = QStringLiteral("0.5*sin(2*PI*%1*t)").arg(leftHz);
    const QString expr = rightHz > 0 ? QStringLiteral("%1|0.5*sin(2*PI*%2*t)").arg(left).arg(rightHz) : left;
    const QString src = QStringLiteral("aevalsrc=%1:s=%2:d=%3").arg(expr).arg(rate).arg(seconds);
    const QString path = dir.filePath(name);
    const QString err = runFfmpeg(QStringList{"-f", "lavfi", "-i", src} + encodeArgs + QStringList{path});
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return {};
    }
    return path;
}

std::vector<float> ffmpegDecode(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", path, "-vn", "-ac",
                                       "2", "-ar", "48000", "-f", "f32le", "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<float> out(size_t(raw.size()) / sizeof(float));
    std::memcpy(out.data(), raw.constData(), out.size() * sizeof(float));
    return out;
}

} // namespace mediatest
