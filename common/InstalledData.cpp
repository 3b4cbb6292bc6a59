/*
 * Finds the installed data folder from the program's own folder and the build-time relative path,
 * and copies its wave files into a wave folder that is still empty. folder() is folderFor()
 * applied to the running program's directory.
 */
#include "common/InstalledData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace InstalledData {

QString folderFor(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + '/' + QStringLiteral(CORVANEL_DATA_FROM_BIN));
}

QString folder()
{
    return folderFor(QCoreApplication::applicationDirPath());
}

int seedWaveFolder(const QString &waveFolder, const QString &dataFolder)
{
    const QDir target(waveFolder);
    // A missing target, or one holding any entry (hidden and system files included), gives 0
    // before anything is copied.
    if (!target.exists() || !target.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return 0;
    const QDir source(dataFolder + "/Wav");
    int copied = 0;
    for (const QString &name : source.entryList({"*.wav"}, QDir::Files, QDir::Name)) {
        const QString copy = target.filePath(name);
        if (!QFile::copy(source.filePath(name), copy))
            continue;
        // The installed files are read-only for everyone; the operator's copies are theirs.
        QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner | QFile::ReadOwner);
        ++copied;
    }
    return copied;
}

} // namespace InstalledData
