#pragma once

// The length of a raw stream (ADTS AAC, MPEG audio) from its frame headers:
// each header states its frame's size and how many samples it decodes to,
// so counting them costs one pass over the bytes and no decoding. Such
// streams have no container that states a length; FFmpeg estimates one from
// the bit rate, and each of its versions estimates differently.

#include <cstdint>
#include <functional>

namespace media::scan {

// Copies up to size bytes of the stream from position at into buf; returns
// how many (0 at the end), or a negative number when reading failed.
using Read = std::function<int64_t(int64_t at, uint8_t* buf, int64_t size)>;

struct Count {
    int64_t frames = 0;    // whole frames found
    int64_t samples = 0;   // what they decode to, per channel, counted at sampleRate
    int sampleRate = 0;    // of the first frame; 0 when none was found
    bool complete = false; // the scan reached the end (not a read error)
};

// Frames between from and to. Bytes between frames that are no frame (a
// tag, damage) are skipped to the next header, as the demuxer does, but
// only to one that the header after it confirms. Pieces at other rates or
// channel counts put one after the other (as cat makes them) count at
// their own rates: the decoder follows such changes. A frame
// cut off by the end counts as FFmpeg's decoders take it: an MPEG audio
// decoder makes a whole frame of what is there, the AAC decoder nothing.
Count adts(const Read& read, int64_t from, int64_t to);
Count mpegAudio(const Read& read, int64_t from, int64_t to);

// For a reader that keeps in step with the frames adts() counts.
inline constexpr int kAdtsHeader = 7;
// The size an ADTS header of kAdtsHeader bytes states; 0 when it is none.
int adtsFrameSize(const uint8_t* header);
// Where adts() goes on after damage at from: the first frame of the same
// profile and rate as the header like that the header after it (or the end)
// confirms; -1 when none follows before to.
int64_t nextAdtsFrame(const Read& read, int64_t from, int64_t to, const uint8_t* like);

} // namespace media::scan
