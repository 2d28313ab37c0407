#include "audio/audiotypes.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <memory>

namespace FileTypeRegistry {

namespace {
std::vector<FileType>& entries() {
    static std::vector<FileType> list;
    return list;
}
} // namespace

void Register(const FileType& type) {
    entries().push_back(type);
}

void Unregister(const QString& name) {
    auto& list = entries();
    const auto it = std::find_if(list.begin(), list.end(), [&](const FileType& t) { return t.Name == name; });
    if (it != list.end())
        list.erase(it);
}

const std::vector<FileType>& Registered() {
    return entries();
}

} // namespace FileTypeRegistry

namespace AudioTypes {

namespace {

// A member holds its type for as long as the program runs; letting it go
// withdraws the registration.
struct Member {
    std::unique_ptr<FileType> type;
    void reset() {
        if (type)
            FileTypeRegistry::Unregister(type->Name);
        type.reset();
    }
};

Member pAudioAac, pAudioAiff, pAudioM4a, pAudioMp3, pAudioMpeg, pAudioMpeg3, pAudioWav, pQuicktime;

Member* const kMembers[] = {&pAudioAac,  &pAudioAiff,  &pAudioM4a, &pAudioMp3,
                            &pAudioMpeg, &pAudioMpeg3, &pAudioWav, &pQuicktime};

void build(Member& m, const char* name, const char* extensions, const char* macType, const char* macCreator) {
    m.type = std::make_unique<FileType>();
    m.type->Name = QString::fromLatin1(name);
    m.type->Extensions = QString::fromLatin1(extensions);
    m.type->MacType = QString::fromLatin1(macType);
    m.type->MacCreator = QString::fromLatin1(macCreator);
    FileTypeRegistry::Register(*m.type);
}

} // namespace

void Init() {
    if (pAudioAac.type)
        return;
    build(pAudioAac, "audio/aac", ".aac;.adts", "adts", "TVOD");
    build(pAudioAiff, "audio/aiff", ".aiff;.aif;.aifc;.cdda", "AIFF", "TVOD");
    build(pAudioM4a, "audio/m4a", ".m4a", "M4A ", "hook");
    build(pAudioMp3, "audio/mp3", ".mp3;.swa", "Mp3 ", "TVOD");
    build(pAudioMpeg, "audio/mpeg", ".mpeg;.mpg;.m1s;.m1a;.mp2;.mpm;.mpa;.m2a;.mp3;.swa", "MPEG", "TVOD");
    build(pAudioMpeg3, "audio/mpeg3", ".mp3;.swa", "Mp3 ", "TVOD");
    build(pAudioWav, "audio/wav", ".wav;.bwf", ".WAV", "TVOD");
    build(pQuicktime, "video/quicktime", ".moov;.mov;.qt;.mqv", "MooV", "TVOD");
}

void Release() {
    for (Member* m : kMembers)
        m->reset();
}

QString All() {
    return QStringLiteral(
        "audio/aac;audio/aiff;audio/m4a;audio/mp3;audio/mpeg;audio/mpeg3;audio/wav;video/quicktime;");
}

bool Matches(const QString& path, const QString& types) {
    const QString fileName = QFileInfo(path).fileName();
    if (fileName.isEmpty())
        return false;
    const QStringList wanted = types.split(u';', Qt::SkipEmptyParts);
    for (const FileType& t : FileTypeRegistry::Registered()) {
        if (!wanted.contains(t.Name))
            continue;
        for (const QString& ext : t.Extensions.split(u';', Qt::SkipEmptyParts))
            if (fileName.endsWith(ext, Qt::CaseInsensitive))
                return true;
    }
    return false;
}

} // namespace AudioTypes
