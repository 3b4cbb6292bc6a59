#include "common/widgets/QtSoundPlayer.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <cstring>

namespace {
// Sign changes of a mono 16-bit tone: two per period.
int signChanges(const QByteArray &pcm)
{
    int changes = 0;
    qint16 previous = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        qint16 sample;
        std::memcpy(&sample, pcm.constData() + i, 2);
        if (i > 0 && ((previous < 0) != (sample < 0)))
            ++changes;
        previous = sample;
    }
    return changes;
}
} // namespace

TEST(QtSoundPlayer, BeepToneIsAThousandHertzForAQuarterSecond)
{
    const QAudioFormat format = QtSoundPlayer::toneFormat();
    const QByteArray pcm = QtSoundPlayer::synthesiseTone(format, 1000, 250);
    // 44100 frames a second, 2 bytes each, a quarter of a second.
    EXPECT_EQ(pcm.size(), 44100 / 4 * 2);
    // 250 periods, two sign changes each (the first sample is 0, so one fewer).
    EXPECT_NEAR(signChanges(pcm), 500, 2);
}

TEST(QtSoundPlayer, ToneFillsEveryChannelAndSampleFormat)
{
    struct Case {
        const char *name;
        QAudioFormat::SampleFormat sampleFormat;
        int channels;
        int bytesPerSample;
    };
    const Case cases[] = {
        {"uint8 mono", QAudioFormat::UInt8, 1, 1},
        {"int16 stereo", QAudioFormat::Int16, 2, 2},
        {"int32 mono", QAudioFormat::Int32, 1, 4},
        {"float stereo", QAudioFormat::Float, 2, 4},
    };
    for (const Case &c : cases) {
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(c.channels);
        format.setSampleFormat(c.sampleFormat);
        const QByteArray pcm = QtSoundPlayer::synthesiseTone(format, 1000, 250);
        EXPECT_EQ(pcm.size(), 12000 * c.channels * c.bytesPerSample) << c.name;
    }
}

TEST(QtSoundPlayer, UnusableFormatGivesNoSamples)
{
    QAudioFormat none;
    EXPECT_TRUE(QtSoundPlayer::synthesiseTone(none, 1000, 250).isEmpty());
    EXPECT_TRUE(QtSoundPlayer::synthesiseTone(QtSoundPlayer::toneFormat(), 0, 250).isEmpty());
    EXPECT_TRUE(QtSoundPlayer::synthesiseTone(QtSoundPlayer::toneFormat(), 1000, 0).isEmpty());
}

// Whatever the machine offers (usually no audio device here), playing returns
// and shows nothing: a missing file, a file that is no wave, and the beep.
TEST(QtSoundPlayer, PlayingNeverFailsOrBlocks)
{
    TempDir dir;
    dir.write("broken.wav", "not a wave file");
    QtSoundPlayer player;
    player.playFile(dir.file("missing.wav"));
    player.playFile(dir.file("missing.wav"), true);
    player.playFile(dir.file("broken.wav"), true);
    player.playFile(dir.file("broken.wav"));
    player.beep(1000, 250);
    SUCCEED();
}
