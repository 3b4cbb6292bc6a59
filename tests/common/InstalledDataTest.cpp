/*
 * Checks where installed data is looked for: in share/corvanel beside the program's bin folder. It
 * also checks how seedWaveFolder fills an empty sound folder. Only the .wav files of the installed
 * Wav folder are copied, the count copied is returned, and the copies are writable. Nothing is
 * copied when the target already holds any file, does not exist, or nothing is installed.
 */
#include "common/InstalledData.h"
#include "tests/support/TempDir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(InstalledData, LiesInShareBesideTheProgramFolder)
{
    EXPECT_EQ(InstalledData::folderFor("/usr/bin"), "/usr/share/corvanel");
    EXPECT_EQ(InstalledData::folderFor("/opt/x/bin"), "/opt/x/share/corvanel");
}

class SeedWaveFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.write("Wav/alarm.wav", "RIFF-a");
        data.write("Wav/chime.wav", "RIFF-c");
        data.write("Wav/readme.txt", "not a sound");
        // The installed alarm is made read-only so the test can see that its copy becomes
        // writable.
        QFile::setPermissions(data.file("Wav/alarm.wav"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // The target Wav folder exists but is empty, the case in which copying happens.
        QDir().mkpath(root.file("Wav"));
    }
    TempDir data;
    TempDir root;
};

TEST_F(SeedWaveFolder, AnEmptyFolderGetsEveryInstalledSoundAsAWritableCopy)
{
    EXPECT_EQ(InstalledData::seedWaveFolder(root.file("Wav"), data.path()), 2);
    EXPECT_EQ(root.read("Wav/alarm.wav"), "RIFF-a");
    EXPECT_EQ(root.read("Wav/chime.wav"), "RIFF-c");
    EXPECT_FALSE(root.exists("Wav/readme.txt"));
    EXPECT_TRUE(QFileInfo(root.file("Wav/alarm.wav")).isWritable());
}

TEST_F(SeedWaveFolder, AFolderHoldingAnythingIsLeftAlone)
{
    // The operator's own sound, or a file they keep there for their own reasons.
    for (const char *own : {"Wav/mine.wav", "Wav/.keep"}) {
        TempDir other;
        // A hidden file counts as holding something just as a sound file does.
        other.write(own, "x");
        EXPECT_EQ(InstalledData::seedWaveFolder(other.file("Wav"), data.path()), 0) << own;
        EXPECT_FALSE(other.exists("Wav/alarm.wav")) << own;
    }
}

TEST_F(SeedWaveFolder, NothingInstalledOrNoFolderCopiesNothing)
{
    EXPECT_EQ(InstalledData::seedWaveFolder(root.file("Wav"), root.file("missing")), 0);
    // The target folder is absent here, and it is not created.
    EXPECT_EQ(InstalledData::seedWaveFolder(root.file("absent"), data.path()), 0);
    EXPECT_FALSE(root.exists("absent"));
}
