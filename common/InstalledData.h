#pragma once

#include <QString>

// The read-only data installed with the monitor: the manuals and the alarm sounds that a
// new root folder starts with. It lies at share/corvanel beside the program's bin folder
// (/usr/share/corvanel for /usr/bin/corvanel; build/share/corvanel in the build tree).
namespace InstalledData {
// The installed data folder of the running program, whether or not it exists.
QString folder();
// The folder that holds the data for a program in programFolder.
QString folderFor(const QString &programFolder);
// Fills an empty wave folder with the installed sounds (dataFolder/Wav/*.wav), so a new
// root folder offers sounds to choose from. A folder holding anything at all is left
// alone: the operator's own choice of files is never added to. Returns the files copied.
int seedWaveFolder(const QString &waveFolder, const QString &dataFolder);
} // namespace InstalledData
