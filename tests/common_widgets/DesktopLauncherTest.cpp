/*
 * Tests for opening telnet in a terminal and for refusing a malformed web address.
 * CORVANEL_TERMINAL is pointed at a small shell script that records its arguments, so the test can
 * check the exact command line the launcher builds.
 */
#include "common/widgets/DesktopLauncher.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

namespace {
// A terminal emulator that only writes down the command line it was given.
class RecordingTerminal {
public:
    RecordingTerminal()
    {
        // The script writes one argument per line to args.part and then renames it to args, so
        // arguments() never sees a half-written list.
        m_dir.write("terminal", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + m_dir.file("args.part").toUtf8()
                                    + "\" && mv \"" + m_dir.file("args.part").toUtf8() + "\" \""
                                    + m_dir.file("args").toUtf8() + "\"\n");
        QFile::setPermissions(m_dir.file("terminal"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_saved = qgetenv("CORVANEL_TERMINAL");
        // The test keeps both the value and whether the variable was set, so the destructor can
        // restore an empty value and an unset variable differently.
        m_wasSet = qEnvironmentVariableIsSet("CORVANEL_TERMINAL");
        qputenv("CORVANEL_TERMINAL", m_dir.file("terminal").toUtf8());
    }
    ~RecordingTerminal()
    {
        if (m_wasSet)
            qputenv("CORVANEL_TERMINAL", m_saved);
        else
            qunsetenv("CORVANEL_TERMINAL");
    }
    // The arguments of the one run, once it has written them.
    QStringList arguments()
    {
        if (!QTest::qWaitFor([this] { return m_dir.exists("args"); }, 10000))
            return {"<the terminal never ran>"};
        return QString::fromUtf8(m_dir.read("args")).split('\n', Qt::SkipEmptyParts);
    }

private:
    TempDir m_dir;
    QByteArray m_saved;
    bool m_wasSet = false;
};
} // namespace

TEST(DesktopLauncher, TelnetTakesTheAddressAsItsHostNeverAsAnOption)
{
    // Addresses that start with "-" must come after "--", so telnet reads them as the host.
    for (const QString address : {"127.0.0.7", "--trace=/tmp/corvanel-victim", "-l"}) {
        SCOPED_TRACE(address.toStdString());
        RecordingTerminal terminal;
        DesktopLauncher launcher;
        ASSERT_TRUE(launcher.openTelnet(address));
        EXPECT_EQ(terminal.arguments(), QStringList({"-e", "telnet", "--", address}));
    }
}

TEST(DesktopLauncher, AUrlThatIsNoWebAddressIsRefusedWithItsReason)
{
    DesktopLauncher launcher;
    QString reason;
    EXPECT_FALSE(launcher.openUrl("http://exa mple", reason));
    EXPECT_EQ(reason, "<http://exa mple> is not a valid web address.");
}
