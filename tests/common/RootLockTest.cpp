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
    ASSERT_TRUE(first.tryLock()) << first.holder().toStdString();
    EXPECT_TRUE(QFile::exists(root.file("corvanel.lock")));

    RootLock second(root.path());
    EXPECT_FALSE(second.tryLock());
    const QString holder = second.holder();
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
    if (child == 0) {
        QLockFile lock(root.file("corvanel.lock"));
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(root.file("corvanel.lock")));

    RootLock lock(root.path());
    EXPECT_TRUE(lock.tryLock()) << lock.holder().toStdString();
}

TEST(RootLock, AnUnwritableRootSaysWhy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    TempDir root;
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::ExeOwner);
    RootLock lock(root.path());
    EXPECT_FALSE(lock.tryLock());
    EXPECT_FALSE(lock.holder().isEmpty());
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
