/*
 * Checks RootLock, which guards a root folder with a lock file inside it. tryLock succeeds for the
 * first owner, refuses a second and names the holding process, and takes over a lock left by a
 * process that has died. The lock file goes away when its owner is destroyed. On failure,
 * refusal() tells an unwritable folder apart from one held by another monitor. Some tests fork a
 * child, so that the lock, or the lack of write rights, belongs to a different process.
 */
#include "common/RootLock.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

TEST(RootLock, ASecondLockOnTheSameRootIsRefusedAndNamesTheHolder)
{
    TempDir root;
    RootLock first(root.path());
    // If the lock fails, the holder text is printed to show why.
    ASSERT_TRUE(first.tryLock()) << first.holder().toStdString();
    EXPECT_TRUE(QFile::exists(root.file("corvanel.lock")));

    RootLock second(root.path());
    EXPECT_FALSE(second.tryLock());
    const QString holder = second.holder();
    // Both locks belong to this test process, so the holder text names its own process id.
    EXPECT_TRUE(holder.contains(QStringLiteral("process %1").arg(QCoreApplication::applicationPid())))
        << holder.toStdString();
}

TEST(RootLock, TheLockGoesWithItsOwner)
{
    TempDir root;
    {
        RootLock first(root.path());
        ASSERT_TRUE(first.tryLock());
    }
    // Destroying the owner deletes the lock file, so a new lock on the same root succeeds.
    EXPECT_FALSE(QFile::exists(root.file("corvanel.lock")));
    RootLock next(root.path());
    EXPECT_TRUE(next.tryLock());
}

TEST(RootLock, ALockLeftByADeadProcessIsTakenOver)
{
    TempDir root;
    // A child takes the lock and dies without releasing it, as a crashed monitor would.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child locks with a plain QLockFile and no wait, then _exit skips destructors, so the
    // file stays behind naming a process that no longer runs.
    if (child == 0) {
        QLockFile lock(root.file("corvanel.lock"));
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must have got the lock, or the takeover below would prove nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(root.file("corvanel.lock")));

    RootLock lock(root.path());
    EXPECT_TRUE(lock.tryLock()) << lock.holder().toStdString();
}

namespace {
// What a failed tryLock() on `root` says, asked in a child process that cannot write
// there: as root, the child gives up its rights first (root may write anywhere).
QString refusalWithoutWriteRights(const QString &root)
{
    // out[0] is read by the parent and out[1] written by the child.
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // When running as root, the child switches group and then user before locking, since a
        // process that has given up root can no longer change its group. It exits with 3 if either
        // call fails.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        RootLock lock(root);
        // The child sends either "locked" or the refusal text through the pipe.
        const QByteArray text = lock.tryLock() ? QByteArray("locked") : lock.refusal().toUtf8();
        [[maybe_unused]] const auto written = ::write(out[1], text.constData(), size_t(text.size()));
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray text;
    char buffer[512];
    // Reads until the child's end of the pipe closes when it exits.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(text);
}
} // namespace

// A root folder the monitor may not write is not "in use by another monitor": the
// message says the folder cannot be written, and why.
TEST(RootLock, AnUnwritableRootSaysThatItCannotBeWrittenAndWhy)
{
    TempDir root;
    // Removing write permission only matters when not running as root; as root, the child gives up
    // its rights instead.
    if (::geteuid() != 0)
        QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QString refusal = refusalWithoutWriteRights(root.path());
    // Write permission is restored before the assertions, so it is back whether they pass or not.
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(refusal.toStdString(),
              QStringLiteral("The root folder %1 cannot be written: Permission denied. "
                             "Give the monitor a folder it may write with --root DIR.")
                  .arg(root.path())
                  .toStdString());
    // The failed attempt leaves no lock file behind.
    EXPECT_FALSE(QFile::exists(root.file("corvanel.lock")));
}

TEST(RootLock, AFolderHeldByAnotherMonitorNamesIt)
{
    TempDir root;
    RootLock first(root.path());
    ASSERT_TRUE(first.tryLock());
    RootLock second(root.path());
    ASSERT_FALSE(second.tryLock());
    // heldByAnother separates this refusal from the unwritable-folder case.
    EXPECT_TRUE(second.heldByAnother());
    const QString refusal = second.refusal();
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("The root folder %1 is in use by another monitor: process %2")
                                       .arg(root.path())
                                       .arg(QCoreApplication::applicationPid())))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith(". Stop that one first, or give this one its own root folder with --root DIR."));
}
