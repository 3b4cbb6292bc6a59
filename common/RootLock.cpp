/*
 * Wraps a QLockFile in the root folder so that one monitor runs per folder, and turns a failed
 * tryLock() into words for the operator. holder() and heldByAnother() read the error the last lock
 * attempt left, so they mean something only after tryLock(). refusal() combines them with a test
 * write into the folder.
 */
#include "common/RootLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

RootLock::RootLock(const QString &root) : m_path(QDir(root).filePath(fileName)), m_lock(m_path)
{
    // Only a dead owner makes a lock stale: a monitor runs for months, so the age
    // of the lock says nothing.
    m_lock.setStaleLockTime(0);
}

// A timeout of 0 makes one attempt and returns at once instead of waiting for the holder to go.
bool RootLock::tryLock() { return m_lock.tryLock(0); }

QString RootLock::holder() const
{
    switch (m_lock.error()) {
    case QLockFile::NoError:
        return QString();
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host;
        QString application;
        // When the lock file's contents cannot be read, the holder is described as still starting.
        if (!m_lock.getLockInfo(&pid, &host, &application))
            return QStringLiteral("a process that is still starting (lock file %1)").arg(m_path);
        QString text = QStringLiteral("process %1").arg(pid);
        if (!application.isEmpty())
            text += QStringLiteral(" (%1)").arg(application);
        if (!host.isEmpty())
            text += QStringLiteral(" on host %1").arg(host);
        return text;
    }
    case QLockFile::PermissionError:
        return QStringLiteral("no permission to write the lock file %1").arg(m_path);
    case QLockFile::UnknownError:
        break;
    }
    return QStringLiteral("the lock file %1 cannot be written").arg(m_path);
}

bool RootLock::heldByAnother() const { return m_lock.error() == QLockFile::LockFailedError; }

namespace {
// Why nothing can be written into `folder`, found by trying to: empty when a file can
// be made there after all.
QString whyNotWritable(const QString &folder)
{
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".corvanel-write-test-XXXXXX")));
    // mkstemp replaces the XXXXXX and creates the file exclusively. On failure errno gives the
    // system's reason, such as "Permission denied". The test file is closed and removed at once.
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    ::unlink(name.constData());
    return QString();
}
} // namespace

QString RootLock::refusal() const
{
    const QString root = QFileInfo(m_path).absolutePath();
    if (heldByAnother())
        return QStringLiteral("The root folder %1 is in use by another monitor: %2. "
                              "Stop that one first, or give this one its own root folder with --root DIR.")
            .arg(root, holder());
    QString reason = whyNotWritable(root);
    // A folder that does take a test file still gets a reason: the lock file itself could not be
    // written.
    if (reason.isEmpty())
        reason = QStringLiteral("the lock file %1 cannot be written").arg(m_path);
    return QStringLiteral("The root folder %1 cannot be written: %2. "
                          "Give the monitor a folder it may write with --root DIR.")
        .arg(root, reason);
}
