#include "common/RootLock.h"

#include <QDir>

RootLock::RootLock(const QString &root) : m_path(QDir(root).filePath(fileName)), m_lock(m_path)
{
    // Only a dead owner makes a lock stale: a monitor runs for months, so the age
    // of the lock says nothing.
    m_lock.setStaleLockTime(0);
}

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
