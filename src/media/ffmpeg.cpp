#include "media/ffmpeg.h"

namespace media::ff {

QString errorText(int averror) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(averror, buf, sizeof buf) < 0)
        return QStringLiteral("error %1").arg(averror);
    return QString::fromUtf8(buf);
}

} // namespace media::ff
