#pragma once

#include <QString>
#include <vector>

// A kind of file the window takes by drag and drop.
struct FileType {
    QString Name;       // MIME-style name, e.g. "audio/wav"
    QString Extensions; // ".wav;.bwf": each with its full stop, ";" between
    QString MacType;    // four-character type code
    QString MacCreator; // four-character creator code
};

// Qt keeps no list of file types, so the program keeps its own. Types are
// registered once complete and withdrawn when their owner lets them go.
namespace FileTypeRegistry {

void Register(const FileType& type);
void Unregister(const QString& name);
// What is registered now, in order of registration.
const std::vector<FileType>& Registered();

} // namespace FileTypeRegistry

// The eight file types a drag may carry.
namespace AudioTypes {

// Builds the eight types and registers them, in order. Once per run (again
// only after Release).
void Init();
// Lets them go in the same order, withdrawing their registrations.
void Release();

// The names of the eight types, each followed by ";".
QString All();

// Whether the file at path has an extension of a registered type named in
// types (a list like All() gives). Letter case does not matter.
bool Matches(const QString& path, const QString& types);

} // namespace AudioTypes
