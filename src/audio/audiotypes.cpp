/*
 * Keeps one list of file types for the whole program and decides from it whether a file name has a
 * wanted extension. Init builds the types from a single table and registers copies of them;
 * Matches reads only the registered copies, so it finds none of them before Init or after Release.
 * Release runs through the same table and takes each entry out by name.
 */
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
    // Takes out only the first entry of that name; an unknown name changes nothing.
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
        // The name is read before the type that owns it is freed. A second reset finds no type and
        // withdraws nothing.
        if (type)
            FileTypeRegistry::Unregister(type->Name);
        type.reset();
    }
};

Member pAudioAac, pAudioAiff, pAudioM4a, pAudioMp3, pAudioMpeg, pAudioMpeg3, pAudioWav, pQuicktime;

// The eight types as stored, in the order they are built and registered. All()
// names them from here too, so the two can never disagree.
const struct {
    Member* member;
    const char* name;
    const char* extensions;
    const char* macType;
    const char* macCreator;
} kTypes[] = {
    {&pAudioAac, "audio/aac", ".aac;.adts", "adts", "TVOD"},
    {&pAudioAiff, "audio/aiff", ".aiff;.aif;.aifc;.cdda", "AIFF", "TVOD"},
    {&pAudioM4a, "audio/m4a", ".m4a", "M4A ", "hook"},
    {&pAudioMp3, "audio/mp3", ".mp3;.swa", "Mp3 ", "TVOD"},
    {&pAudioMpeg, "audio/mpeg", ".mpeg;.mpg;.m1s;.m1a;.mp2;.mpm;.mpa;.m2a;.mp3;.swa", "MPEG", "TVOD"},
    {&pAudioMpeg3, "audio/mpeg3", ".mp3;.swa", "Mp3 ", "TVOD"},
    {&pAudioWav, "audio/wav", ".wav;.bwf", ".WAV", "TVOD"},
    {&pQuicktime, "video/quicktime", ".moov;.mov;.qt;.mqv", "MooV", "TVOD"},
};

} // namespace

void Init() {
    // The table's first member stands for all eight: without this test a second call would
    // register each type twice.
    if (pAudioAac.type)
        return;
    for (const auto& t : kTypes) {
        t.member->type = std::make_unique<FileType>(
            FileType{QString::fromLatin1(t.name), QString::fromLatin1(t.extensions),
                     QString::fromLatin1(t.macType), QString::fromLatin1(t.macCreator)});
        FileTypeRegistry::Register(*t.member->type);
    }
}

void Release() {
    for (const auto& t : kTypes)
        t.member->reset();
}

QString All() {
    QString names;
    for (const auto& t : kTypes)
        names += QLatin1String(t.name) + u';';
    return names;
}

bool Matches(const QString& path, const QString& types) {
    const QString fileName = QFileInfo(path).fileName();
    if (fileName.isEmpty())
        return false;
    // All() ends in ";", and the empty part after it is dropped here.
    const QStringList wanted = types.split(u';', Qt::SkipEmptyParts);
    for (const FileType& t : FileTypeRegistry::Registered()) {
        if (!wanted.contains(t.Name))
            continue;
        // Every name ends with the empty string, so an empty part would match any file. The full
        // stop belongs to the extension: "a.WAV" matches ".wav", "awav" does not.
        for (const QString& ext : t.Extensions.split(u';', Qt::SkipEmptyParts))
            if (fileName.endsWith(ext, Qt::CaseInsensitive))
                return true;
    }
    return false;
}

} // namespace AudioTypes
