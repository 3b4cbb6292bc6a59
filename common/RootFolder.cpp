#include "common/RootFolder.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace RootFolder {

QString resolve(const QString &commandLineRoot)
{
    if (!commandLineRoot.isEmpty())
        return QDir(commandLineRoot).absolutePath();
    const QString fromEnvironment = qEnvironmentVariable("CORVANEL_ROOT");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    const QString home = QDir::homePath();
    const QString configFile = home + "/.config/Norvaltech/Corvanel.conf";
    if (QFile::exists(configFile)) {
        QSettings settings(configFile, QSettings::IniFormat);
        const QString fromConfig = settings.value("RootPath").toString();
        if (!fromConfig.isEmpty())
            return QDir(fromConfig).absolutePath();
    }
    return home + "/.local/share/Corvanel";
}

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
