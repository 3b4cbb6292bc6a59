// Writes the alarm sounds that ship with the monitor: short 16-bit mono PCM wave
// files made of tones, so no recording has to be taken from anywhere.
//   make_sounds OUTPUT_FOLDER
#include <QDir>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {
constexpr int sampleRate = 22050;

// One part of a sound: a tone of a frequency (0 = silence) for a duration.
struct Note {
    double hz;
    int ms;
};

struct Sound {
    const char *file;
    std::vector<Note> notes;
    double volume;
};

// Each tone fades in and out over a few milliseconds, so it starts and ends without a click.
void appendNote(std::vector<int16_t> &samples, const Note &note, double volume)
{
    const int count = sampleRate * note.ms / 1000;
    const int fade = std::min(count / 2, sampleRate * 6 / 1000);
    for (int i = 0; i < count; ++i) {
        double envelope = 1.0;
        if (i < fade)
            envelope = double(i) / fade;
        else if (i >= count - fade)
            envelope = double(count - 1 - i) / fade;
        const double t = double(i) / sampleRate;
        // A touch of the octave makes the tone less bare than a pure sine.
        const double wave = note.hz <= 0 ? 0.0
                                         : 0.8 * std::sin(2 * std::numbers::pi * note.hz * t)
                + 0.2 * std::sin(4 * std::numbers::pi * note.hz * t);
        samples.push_back(int16_t(std::lround(wave * envelope * volume * 32767)));
    }
}

void put16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

void put32(QByteArray &out, uint32_t v)
{
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

// RIFF/WAVE with one "fmt " chunk (PCM) and one "data" chunk, little-endian.
QByteArray waveFile(const std::vector<int16_t> &samples)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    QByteArray out;
    out.append("RIFF");
    put32(out, 36 + dataBytes);
    out.append("WAVE");
    out.append("fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, sampleRate);
    put32(out, sampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data");
    put32(out, dataBytes);
    for (int16_t s : samples)
        put16(out, uint16_t(s));
    return out;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_sounds: cannot create %s\n", argv[1]);
        return 1;
    }
    const std::vector<Sound> sounds = {
        // Falling two-tone, three times: something went down.
        {"alarm.wav", {{880, 180}, {0, 20}, {660, 180}, {0, 20}, {880, 180}, {0, 20}, {660, 180}, {0, 20},
                       {880, 180}, {0, 20}, {660, 300}}, 0.7},
        // Rising chime: something came back.
        {"chime.wav", {{784, 120}, {1047, 120}, {1319, 260}}, 0.6},
        // Two short low beeps.
        {"double-beep.wav", {{523, 110}, {0, 80}, {523, 110}}, 0.6},
        // One short high blip.
        {"blip.wav", {{1568, 90}}, 0.5},
        // A rising and falling sweep, for alarms that must not be missed.
        {"siren.wav", {{600, 70}, {700, 70}, {800, 70}, {900, 70}, {1000, 70}, {1100, 70}, {1000, 70},
                       {900, 70}, {800, 70}, {700, 70}, {600, 70}, {700, 70}, {800, 70}, {900, 70},
                       {1000, 70}, {1100, 70}, {1000, 70}, {900, 70}, {800, 70}, {700, 70}}, 0.6},
    };
    for (const Sound &sound : sounds) {
        std::vector<int16_t> samples;
        for (const Note &note : sound.notes)
            appendNote(samples, note, sound.volume);
        QFile file(QDir(folder).filePath(sound.file));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(waveFile(samples)) < 0) {
            std::fprintf(stderr, "make_sounds: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
