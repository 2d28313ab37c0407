#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

namespace bench {

// What a child process printed and how it ended. Players that may crash
// (QMediaPlayer's FFmpeg backend does, without a device) run as children.
struct ChildResult {
    bool ok = false;                           // started, finished in time, exit code 0
    std::string outcome;                       // "ok", "exit code N", "crashed", "timed out", "did not start"
    std::map<std::string, std::string> values; // "key=value" lines of its standard output
    std::string output;                        // its whole standard output
    double number(const std::string& key) const; // NaN when missing
};

ChildResult runChild(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                     int timeoutMs);

// Writes "key=value" for the parent (see runChild).
void report(const std::string& key, double value);
void report(const std::string& key, const std::string& value);

} // namespace bench
