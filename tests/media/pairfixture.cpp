#include "pairfixture.h"

#include "mediafixture.h"

namespace mediatest {

namespace {

// Two voices whose notes change at their own uneven steps, and noise
// strokes on two rhythms: nothing repeats within a second, as in music,
// and the clicks at each new note carry every frequency.
const char* kMusic = "aevalsrc=exprs='"
                     "0.25*sin(2*PI*220*pow(2,mod(floor(t*4)*5,17)/12)*t)*exp(-4*mod(t,0.25))"
                     "+0.15*sin(2*PI*330*pow(2,mod(floor(t*3)*7,13)/12)*t)"
                     "+0.2*(random(0)*2-1)*exp(-30*mod(t,0.375))|"
                     "0.2*sin(2*PI*220*pow(2,mod(floor(t*4)*5,17)/12)*t)*exp(-4*mod(t,0.25))"
                     "+0.2*sin(2*PI*165*pow(2,mod(floor(t*5)*3,11)/12)*t)"
                     "+0.2*(random(1)*2-1)*exp(-30*mod(t+0.1,0.5))'";

// Voiced syllables: a buzz whose pitch wanders, four syllables a second
// with pauses, shaped by two formants.
const char* kSpeech = "aevalsrc=exprs='0.4*(2*mod(t*130*(1+0.08*sin(2*PI*0.6*t)),1)-1)"
                      "*pow(max(sin(2*PI*4*t+sin(2*PI*0.9*t)),0),2)'";
const char* kSpeechShape = "lowpass=f=3500,equalizer=f=700:t=q:w=2:g=12,equalizer=f=1200:t=q:w=2:g=9";

} // namespace

std::vector<PairCase> makePairs(const QTemporaryDir& dir, QString* error) {
    const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const QString src = path("src.wav");
    struct Make {
        const char* name;
        QStringList args; // output options; the input is src unless they name one
        bool fromSource = true;
    };
    const QString music = QString::fromLatin1(kMusic);
    const Make makes[] = {
        {"src.wav", {"-f", "lavfi", "-i", music + ":s=44100:d=12", "-c:a", "pcm_s16le"}, false},
        {"noxing.mp3", {"-c:a", "libmp3lame", "-write_xing", "0"}},
        {"raw.aac", {"-c:a", "aac", "-f", "adts"}},
        {"layer2.mp2", {"-c:a", "mp2"}},
        {"lame.mp3", {"-c:a", "libmp3lame"}},
        {"aac.m4a", {"-c:a", "aac"}},
        {"aac.mov", {"-c:a", "aac"}},
        {"pcm.aiff", {"-c:a", "pcm_s16be"}},
        {"late200ms.wav", {"-af", "adelay=200ms:all=1", "-c:a", "pcm_s16le"}},
        {"late3.wav", {"-af", "adelay=3S:all=1", "-c:a", "pcm_s16le"}},
        {"mastered.wav", {"-af", "volume=-6dB,highshelf=f=3000:g=6,acompressor", "-c:a", "pcm_s16le"}},
        {"96k.mp3", {"-c:a", "libmp3lame", "-b:a", "96k"}},
        {"noxing48k.mp3", {"-ar", "48000", "-c:a", "libmp3lame", "-write_xing", "0"}},
        {"short.wav", {"-t", "4", "-c:a", "pcm_s16le"}},
        {"short.mp3", {"-t", "4", "-c:a", "libmp3lame", "-write_xing", "0"}},
        {"tenth.wav", {"-t", "0.1", "-c:a", "pcm_s16le"}},
        {"noise1.wav",
         {"-f", "lavfi", "-i", "anoisesrc=seed=1:a=0.3:d=12:r=44100", "-c:a", "pcm_s16le"},
         false},
        {"noise2.wav",
         {"-f", "lavfi", "-i", "anoisesrc=seed=2:a=0.3:d=12:r=44100", "-c:a", "pcm_s16le"},
         false},
        {"sine.wav", {"-f", "lavfi", "-i", "sine=f=1000:r=44100:d=12", "-c:a", "pcm_s16le"}, false},
        {"speech.wav",
         {"-f", "lavfi", "-i", QString::fromLatin1(kSpeech) + ":s=44100:d=12", "-af",
          QString::fromLatin1(kSpeechShape), "-c:a", "pcm_s16le"},
         false},
        {"silent.wav",
         {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "12", "-c:a", "pcm_s16le"},
         false},
    };
    for (const Make& m : makes) {
        const QStringList in = m.fromSource ? QStringList{"-i", src} : QStringList{};
        const QString err = runFfmpeg(in + m.args + QStringList{path(m.name)});
        if (!err.isEmpty()) {
            if (error)
                *error = err;
            return {};
        }
    }
    const QString wav = src;
    return {
        {"WAV, MP3 without header", wav, path("noxing.mp3"), 1105},
        {"WAV, ADTS", wav, path("raw.aac"), 1024},
        {"WAV, MP2", wav, path("layer2.mp2"), 481},
        {"MP3 without header, WAV", path("noxing.mp3"), wav, -1105},
        {"ADTS, WAV", path("raw.aac"), wav, -1024},
        {"MP2, WAV", path("layer2.mp2"), wav, -481},
        {"WAV, MP3 with header", wav, path("lame.mp3"), 0},
        {"WAV, M4A", wav, path("aac.m4a"), 0},
        {"WAV, MOV", wav, path("aac.mov"), 0},
        {"WAV, AIFF", wav, path("pcm.aiff"), 0},
        {"WAV, behind 200 ms of silence", wav, path("late200ms.wav"), 8820},
        {"WAV, behind 3 samples", wav, path("late3.wav"), 3},
        {"WAV, -6 dB, shelf, compressor", wav, path("mastered.wav"), 0},
        {"WAV, MP3 at 96 kbit/s", wav, path("96k.mp3"), 0},
        {"WAV, 48 kHz MP3 without header", wav, path("noxing48k.mp3"), 1105},
        {"shorter than the window", path("short.wav"), path("short.mp3"), 1105},
        {"two independent noises", path("noise1.wav"), path("noise2.wav"), 0, false},
        {"music, sine", wav, path("sine.wav"), 0, false},
        {"speech, music", path("speech.wav"), wav, 0, false},
        {"silent, music", path("silent.wav"), wav, 0, false},
        {"0.1 s, music", path("tenth.wav"), wav, 0, false},
    };
}

} // namespace mediatest
