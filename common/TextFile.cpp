#include "common/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace TextFile {

bool readBytes(const QString &path, QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    content = file.readAll();
    return true;
}

bool read(const QString &path, QString &content)
{
    QByteArray bytes;
    if (!readBytes(path, bytes))
        return false;
    content = QString::fromUtf8(bytes);
    return true;
}

bool ensureParentFolder(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

bool writeBytesAtomic(const QString &path, const QByteArray &content)
{
    if (!ensureParentFolder(path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeAtomic(const QString &path, const QString &content)
{
    return writeBytesAtomic(path, content.toUtf8());
}

} // namespace TextFile
