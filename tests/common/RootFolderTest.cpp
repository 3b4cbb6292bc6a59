/*
 * Checks how the root folder is chosen and prepared. An explicit argument wins over the root
 * environment variable. Without either, a RootPath in the configuration file under XDG_CONFIG_HOME
 * is used, then a folder under XDG_DATA_HOME or ~/.local/share. prepare creates the Cfg, Log, Data
 * and Wav subfolders, and MonitorPaths derives its paths from the root.
 */
#include "common/RootFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(RootFolder, CommandLineWinsOverEnvironment)
{
    TempDir dir;
    // The variable is set for the whole test process and removed at the end of this test.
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
    // The wave folder path ends with a slash; the data folder path does not.
    EXPECT_EQ(p.waveFolder, root + "/Wav/");
    EXPECT_EQ(p.dataFolder, root + "/Data");
}

namespace {
// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // Records the old value and whether the variable was set before changing it, so the destructor
    // can tell an unset variable from an empty one. A null value unsets the variable.
    void set(const char *name, const QByteArray &value)
    {
        m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // Restores in reverse order, so a variable set twice ends with the value it had before the
        // first set.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};
} // namespace

TEST(RootFolder, TheDesktopsDataAndConfigurationFoldersAreHonoured)
{
    TempDir dir;
    ScopedEnvironment env;
    // Unsetting the root variable makes resolution fall through to the configuration and data
    // folders.
    env.set("CORVANEL_ROOT", QByteArray());
    env.set("HOME", dir.file("home").toUtf8());
    env.set("XDG_CONFIG_HOME", QByteArray());
    env.set("XDG_DATA_HOME", QByteArray());
    EXPECT_EQ(RootFolder::resolve(), dir.file("home") + "/.local/share/Corvanel");
    EXPECT_EQ(RootFolder::configFilePath(), dir.file("home") + "/.config/Norvaltech/Corvanel.conf");

    env.set("XDG_DATA_HOME", dir.file("data").toUtf8());
    EXPECT_EQ(RootFolder::resolve(), dir.file("data") + "/Corvanel");

    // RootPath in the configuration file under XDG_CONFIG_HOME wins over the data folder.
    env.set("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    dir.write("config/Norvaltech/Corvanel.conf", "[General]\nRootPath=" + dir.file("chosen").toUtf8() + "\n");
    EXPECT_EQ(RootFolder::configFilePath(), dir.file("config") + "/Norvaltech/Corvanel.conf");
    EXPECT_EQ(RootFolder::resolve(), dir.file("chosen"));
    // A file left in ~/.config is not read when XDG_CONFIG_HOME points elsewhere.
    dir.write("home/.config/Norvaltech/Corvanel.conf", "[General]\nRootPath=/tmp/wrong\n");
    EXPECT_EQ(RootFolder::resolve(), dir.file("chosen"));

    // Relative values are to be ignored, as the desktop's conventions say.
    env.set("XDG_CONFIG_HOME", QByteArray("relative/config"));
    env.set("XDG_DATA_HOME", QByteArray("relative/data"));
    // Both relative paths are ignored, so the configuration comes from HOME/.config again and its
    // RootPath, written above, is used.
    EXPECT_EQ(RootFolder::resolve(), "/tmp/wrong");
    EXPECT_EQ(RootFolder::configFilePath(), dir.file("home") + "/.config/Norvaltech/Corvanel.conf");
}
