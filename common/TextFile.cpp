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

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

} // namespace TextFile
