#pragma once

#include <QString>

// Where the monitor keeps its files. Resolved in this order:
//   1. the --root DIR option (commandLineRoot);
//   2. the environment variable CORVANEL_ROOT;
//   3. the key RootPath in $XDG_CONFIG_HOME/Norvaltech/Corvanel.conf
//      (XDG_CONFIG_HOME defaults to ~/.config);
//   4. $XDG_DATA_HOME/Corvanel (XDG_DATA_HOME defaults to ~/.local/share).
// The folder and its Cfg, Log, Data and Wav sub folders are created when missing.
namespace RootFolder {
QString resolve(const QString &commandLineRoot = {});
// The configuration file that may hold RootPath.
QString configFilePath();
// Creates root and its standard sub folders; false when one cannot be created.
bool prepare(const QString &root);
} // namespace RootFolder

// The paths derived from the root folder, computed once at start-up.
// The Windows names "\Data" and "\data" are one folder here: root/Data.
struct MonitorPaths {
    QString root;
    QString waveFolder;       // root/Wav/
    QString deviceListFile;   // root/Cfg/DeviceList.txt
    QString deviceDetailFile; // root/Cfg/DeviceDetail.ini
    QString treeFile;         // root/Cfg/TreeList.txt
    QString settingsFile;     // root/Cfg/Config.ini
    QString dataFolder;       // root/Data
    QString iconsFolder;      // root/Icons/
    QString logFolder;        // root/Log

    static MonitorPaths fromRoot(const QString &root);
};
