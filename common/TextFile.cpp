#include "common/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

bool fail(QString *error, const QString &what, int errorNumber)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errorNumber)));
    return false;
}

// The file a write replaces: a symbolic link stays a link, and the file it points to
// gets the new text.
QFileInfo replacedFile(const QString &path)
{
    const QFileInfo given(path);
    return QFileInfo(given.isSymLink() ? given.symLinkTarget() : given.absoluteFilePath());
}

// A name for the new text beside the file it replaces, unique to this process.
QByteArray temporaryName(const QByteArray &finalName)
{
    static std::atomic<quint64> counter{0};
    return finalName + '.' + QByteArray::number(qint64(::getpid())) + '.' + QByteArray::number(counter++) + ".tmp";
}

bool writeAll(int fd, const QByteArray &content)
{
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

// Qt's QSaveFile buffers small writes and, in Qt 6.4, commits a cut file when the
// buffered flush finds the disk full. Every step is done and checked here: the
// whole text is written, synced to the disk, and only then renamed over the old
// file, whose folder is synced too, so neither a full disk nor a power cut ever
// leaves a cut, empty or lost file in its place.
bool writeBytesAtomic(const QString &path, const QByteArray &content, QString *error)
{
    const QFileInfo target = replacedFile(path);
    if (!ensureParentFolder(target.absoluteFilePath()))
        return fail(error, QStringLiteral("cannot create the folder"), errno ? errno : EACCES);
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());

    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = temporaryName(finalName);
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create a file in the folder"), errno);

    // The new file keeps the access rights of the one it replaces.
    struct stat old {};
    if (::stat(finalName.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);

    auto abandon = [&](const QString &what) {
        const int number = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(tempName.constData());
        return fail(error, what, number);
    };
    if (!writeAll(fd, content))
        return abandon(QStringLiteral("cannot write"));
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("cannot write to the disk"));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(QStringLiteral("cannot write to the disk"));
    if (::rename(tempName.constData(), finalName.constData()) != 0)
        return abandon(QStringLiteral("cannot replace the file"));

    // The rename itself reaches the disk with its folder. Some file systems cannot
    // sync a folder; the file is in place by now either way.
    const int folder = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

QStringList removeLeftoverTemporaries(const QString &path)
{
    const QFileInfo target = replacedFile(path);
    const QDir folder = target.absoluteDir();
    // The names temporaryName() gives: <file>.<process id>.<counter>.tmp
    const QRegularExpression leftover(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.(\\d+)\\.\\d+\\.tmp")));
    const QString ownProcess = QString::number(qint64(::getpid()));
    QStringList removed;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QRegularExpressionMatch match = leftover.match(name);
        if (!match.hasMatch() || match.captured(1) == ownProcess)
            continue;
        const QString leftoverPath = folder.filePath(name);
        if (QFile::remove(leftoverPath))
            removed << leftoverPath;
    }
    return removed;
}

bool writeAtomic(const QString &path, const QString &content, QString *error)
{
    return writeBytesAtomic(path, content.toUtf8(), error);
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
