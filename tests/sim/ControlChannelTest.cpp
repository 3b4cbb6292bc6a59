/*
 * Feeds a pipe's read end to ControlChannel and checks that readAvailable() emits one line per
 * newline, keeps a partial line across reads ("wa" and "ke 3" become "wake 3"), drops CR and blank
 * lines, and at end of input emits the unterminated last line and closes.
 */
#include "sim/logic/ControlChannel.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <unistd.h>

TEST(ControlChannel, SplitsInputIntoCommandLinesAcrossReads)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ControlChannel channel(fds[0]);
    QStringList lines;
    QObject::connect(&channel, &ControlChannel::lineReceived, [&](const QString &line) { lines << line; });

    ASSERT_EQ(::write(fds[1], "silent 3\nwa", 11), 11);
    channel.readAvailable();
    EXPECT_EQ(lines, QStringList({"silent 3"}));
    ASSERT_EQ(::write(fds[1], "ke 3\r\n\n", 7), 7);
    channel.readAvailable();
    EXPECT_EQ(lines, QStringList({"silent 3", "wake 3"}));

    ASSERT_EQ(::write(fds[1], "quit", 4), 4);
    ::close(fds[1]);
    channel.readAvailable();
    channel.readAvailable();
    EXPECT_EQ(lines.last(), "quit") << "a last line without a newline still counts";
    EXPECT_FALSE(channel.isOpen());
    ::close(fds[0]);
}
