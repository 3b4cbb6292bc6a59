/*
 * Works out the monitor's root folder from the first source that gives a non-empty value, creates
 * its standard sub folders and derives the fixed file paths under it. The configuration file and
 * the fallback data folder follow the XDG base folder variables, each falling back to a folder in
 * the home folder.
 */
#include "common/RootFolder.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace RootFolder {

namespace {
// A base folder of the desktop's conventions: the variable when it holds an absolute
// path (a relative one is to be ignored), else the usual folder in the home folder.
QString baseFolder(const char *variable, const char *homeDefault)
{
    const QString fromEnvironment = qEnvironmentVariable(variable);
    // Example: a relative value such as "cfg" is ignored and home/.config is used, while
    // "/srv/cfg/" is cleaned to "/srv/cfg".
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    return QDir::homePath() + homeDefault;
}
} // namespace

QString resolve(const QString &commandLineRoot)
{
    // A relative value from the command line, the environment or the configuration file is made
    // absolute against the current working directory.
    if (!commandLineRoot.isEmpty())
        return QDir(commandLineRoot).absolutePath();
    const QString fromEnvironment = qEnvironmentVariable("CORVANEL_ROOT");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    const QString configFile = configFilePath();
    if (QFile::exists(configFile)) {
        QSettings settings(configFile, QSettings::IniFormat);
        const QString fromConfig = settings.value("RootPath").toString();
        if (!fromConfig.isEmpty())
            return QDir(fromConfig).absolutePath();
    }
    return baseFolder("XDG_DATA_HOME", "/.local/share") + "/Corvanel";
}

QString configFilePath() { return baseFolder("XDG_CONFIG_HOME", "/.config") + "/Norvaltech/Corvanel.conf"; }

bool prepare(const QString &root)
{
    QDir dir;
    bool ok = dir.mkpath(root);
    for (const char *sub : {"Cfg", "Log", "Data", "Wav"})
        ok = dir.mkpath(root + '/' + sub) && ok;
    return ok;
}

} // namespace RootFolder

MonitorPaths MonitorPaths::fromRoot(const QString &root)
{
    MonitorPaths p;
    p.root = root;
    p.waveFolder = root + "/Wav/";
    p.deviceListFile = root + "/Cfg/DeviceList.txt";
    p.deviceDetailFile = root + "/Cfg/DeviceDetail.ini";
    p.treeFile = root + "/Cfg/TreeList.txt";
    p.settingsFile = root + "/Cfg/Config.ini";
    p.dataFolder = root + "/Data";
    p.iconsFolder = root + "/Icons/";
    p.logFolder = root + "/Log";
    return p;
}
