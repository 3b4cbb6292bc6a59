#include "common/RootFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(RootFolder, CommandLineWinsOverEnvironment)
{
    TempDir dir;
    qputenv("CORVANEL_ROOT", QByteArray("/tmp/from-env"));
    EXPECT_EQ(RootFolder::resolve(dir.path()), dir.path());
    EXPECT_EQ(RootFolder::resolve(), "/tmp/from-env");
    qunsetenv("CORVANEL_ROOT");
}

TEST(RootFolder, PrepareCreatesTheStandardSubFolders)
{
    TempDir dir;
    const QString root = dir.file("root");
    ASSERT_TRUE(RootFolder::prepare(root));
    for (const char *sub : {"Cfg", "Log", "Data", "Wav"})
        EXPECT_TRUE(QDir(root + '/' + sub).exists()) << sub;
    const MonitorPaths p = MonitorPaths::fromRoot(root);
    EXPECT_EQ(p.deviceListFile, root + "/Cfg/DeviceList.txt");
    EXPECT_EQ(p.waveFolder, root + "/Wav/");
    EXPECT_EQ(p.dataFolder, root + "/Data");
}
