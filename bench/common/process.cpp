/*
 * Runs a benchmark step in a child process and collects its figures. The child calls report() to
 * print "key=value" lines, and runChild() in the parent waits, classifies the ending and parses
 * those lines into a ChildResult.
 */
#include "process.h"

#include <QProcess>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>

namespace bench {

double ChildResult::number(const std::string& key) const {
    const auto it = values.find(key);
    if (it == values.end())
        return std::numeric_limits<double>::quiet_NaN();
    // stod() throws on text that is no number or is out of range; both become NaN, like a missing
    // key.
    try {
        return std::stod(it->second);
    } catch (...) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

ChildResult runChild(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                     int timeoutMs) {
    ChildResult r;
    QProcess p;
    p.setProcessEnvironment(env);
    // The child's diagnostics go straight to our standard error.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        r.outcome = "did not start";
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        // The second wait lets the killed process end, so that what it had already written can be
        // read below.
        p.kill();
        p.waitForFinished(5000);
        // The exit status is looked at before the exit code, which means something only after a
        // normal exit.
        r.outcome = "timed out";
    } else if (p.exitStatus() == QProcess::CrashExit) {
        r.outcome = "crashed";
    } else if (p.exitCode() != 0) {
        r.outcome = "exit code " + std::to_string(p.exitCode());
    } else {
        r.outcome = "ok";
        r.ok = true;
    }
    // Done for failed children too, so figures reported before a crash or timeout are kept.
    r.output = p.readAllStandardOutput().toStdString();
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so "a=b=c" stores "b=c" under "a". Lines without a key are
        // skipped, and a repeated key keeps its last value.
        const auto eq = line.find('=');
        if (eq != std::string::npos && eq > 0)
            r.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return r;
}

void report(const std::string& key, double value) {
    std::printf("%s=%.6f\n", key.c_str(), value);
    // Output to a pipe is buffered in blocks; without the flush a crash would lose the figures.
    std::fflush(stdout);
}

void report(const std::string& key, const std::string& value) {
    std::printf("%s=%s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

} // namespace bench
