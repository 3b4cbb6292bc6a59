/*
 * Checks two start-up helpers. withPlainProgramName replaces the program path in a leading usage
 * line with its file name. ToolServerName builds one name per user id and display, replacing ':'
 * and '/' with '_' and using "none" for an empty display.
 */
#include "common/ProgramStart.h"
#include "common/ToolServerName.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ProgramStart, TheUsageLineNamesTheProgramByItsFileName)
{
    const QString help = "Usage: /opt/x/bin/corvanel [options]\nCorvanel: the monitor.\n";
    EXPECT_EQ(ProgramStart::withPlainProgramName(help, "/opt/x/bin/corvanel"),
              "Usage: corvanel [options]\nCorvanel: the monitor.\n");
    EXPECT_EQ(ProgramStart::withPlainProgramName("Usage: ./corvanel [options]\n", "./corvanel"),
              "Usage: corvanel [options]\n");
    // A usage line that already holds the plain name comes back unchanged.
    EXPECT_EQ(ProgramStart::withPlainProgramName("Usage: corvanel [options]\n", "corvanel"), "Usage: corvanel [options]\n");
    // Text that does not start with the usage line is left alone.
    EXPECT_EQ(ProgramStart::withPlainProgramName("Something /a/b\n", "/a/b"), "Something /a/b\n");
}

TEST(ToolServerName, OnePerUserAndDisplay)
{
    EXPECT_EQ(ToolServerName::forSession(1000, ":0"), "TFormDetect-1000-_0");
    EXPECT_EQ(ToolServerName::forSession(1000, ":1.0"), "TFormDetect-1000-_1.0");
    EXPECT_EQ(ToolServerName::forSession(1000, "wayland-0"), "TFormDetect-1000-wayland-0");
    // Every slash of the socket path becomes an underscore, not only the first.
    EXPECT_EQ(ToolServerName::forSession(1000, "/run/user/1000/wayland-1"), "TFormDetect-1000-_run_user_1000_wayland-1");
    EXPECT_EQ(ToolServerName::forSession(1000, ""), "TFormDetect-1000-none");
    EXPECT_NE(ToolServerName::forSession(1000, ":0"), ToolServerName::forSession(1001, ":0"));

    // The real variables are saved so they can be put back at the end; a null value means the
    // variable was unset.
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", ":7");
    EXPECT_EQ(ToolServerName::current(), QStringLiteral("TFormDetect-%1-_7").arg(::getuid()));
    // Once WAYLAND_DISPLAY is set, current() takes it over DISPLAY.
    qputenv("WAYLAND_DISPLAY", "wayland-2");
    EXPECT_EQ(ToolServerName::current(), QStringLiteral("TFormDetect-%1-wayland-2").arg(::getuid()));
    auto restore = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("WAYLAND_DISPLAY", wayland);
    restore("DISPLAY", display);
}
