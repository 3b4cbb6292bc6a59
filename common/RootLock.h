#pragma once

#include <QLockFile>
#include <QString>

// One monitor per root folder: two monitors on the same files would overwrite each
// other's device list, tree and detail file. The lock is the file "corvanel.lock" in
// the root folder; it goes away when the monitor ends, and a lock left behind by a
// monitor that died (its process no longer exists) is taken over.
class RootLock {
public:
    static constexpr const char *fileName = "corvanel.lock";

    explicit RootLock(const QString &root);

    // Takes the lock. False when another live process holds it, or when the lock
    // file cannot be written (holder() then says why).
    bool tryLock();
    bool isLocked() const { return m_lock.isLocked(); }
    // Who holds the lock, for the message after a failed tryLock():
    // "process 1234 (corvanel) on host ops-pc", or why the lock could not be taken.
    QString holder() const;
    // True when a failed tryLock() found another monitor holding the lock; false
    // when the lock file could not be written at all.
    bool heldByAnother() const;
    // The message after a failed tryLock(): the monitor that holds the folder, or
    // that the folder cannot be written and the system's reason ("Permission denied",
    // "Read-only file system").
    QString refusal() const;
    QString path() const { return m_path; }

private:
    QString m_path;
    QLockFile m_lock;
};
