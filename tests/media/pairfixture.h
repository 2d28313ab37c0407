#pragma once

// Pairs of sound files made with the ffmpeg tool from one music-like source,
// each with the lag at which B's content follows A's: the table the lining
// up of A and B is judged on, without a server and through one.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace mediatest {

struct PairCase {
    const char* name;
    QString a, b;        // paths
    int lagSamples = 0;  // > 0: B's content comes this many of B's samples later; < 0: A's, of A's
    bool aligned = true; // false: the pair must be left as it is
};

// Makes every pair's files into dir (12 s of a 44.1 kHz stereo source, and
// what is made from it); an empty list and the reason in error on failure.
std::vector<PairCase> makePairs(const QTemporaryDir& dir, QString* error);

} // namespace mediatest
