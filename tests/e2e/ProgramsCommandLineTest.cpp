#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

namespace {
struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

ProgramRun run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    ProgramRun result;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    return env;
}
} // namespace

TEST(ToolProgram, WithoutADisplayItSaysSoAndEndsWithStatus2)
{
    // Before, Qt aborted inside (status 134) when it found no display.
    const ProgramRun none = run(e2e::program("tolvenic"), {}, withoutDisplay());
    EXPECT_EQ(none.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains("tolvenic: no display found")) << none.err.toStdString();

    // A display that is named but cannot be opened: the same, not an abort.
    QProcessEnvironment gone = withoutDisplay();
    gone.insert("DISPLAY", ":97");
    gone.insert("QT_QPA_PLATFORM", "xcb");
    const ProgramRun unreachable = run(e2e::program("tolvenic"), {}, gone);
    EXPECT_EQ(unreachable.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(unreachable.exitCode, 2);
    EXPECT_TRUE(unreachable.err.contains("tolvenic: no display could be opened (:97)")) << unreachable.err.toStdString();

    // The monitor's windows the same way.
    const ProgramRun monitor = run(e2e::program("corvanel"), {"--root", TempDir().path()}, gone);
    EXPECT_EQ(monitor.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(monitor.exitCode, 2);
    EXPECT_TRUE(monitor.err.contains("corvanel: no display could be opened (:97)")) << monitor.err.toStdString();
}

TEST(ToolProgram, TimeoutsThatAreNoNumberOfSecondsAreRefused)
{
    // "nan" used to pass the check and hang the search.
    for (const char *timeout : {"nan", "inf", "-1", "-inf"}) {
        const ProgramRun r = run(e2e::program("tolvenic"),
                          {"--bind", "127.0.0.1", "--broadcast", "127.0.0.2", "search", "--timeout", timeout});
        EXPECT_EQ(r.exitCode, 2) << timeout;
        EXPECT_TRUE(r.err.contains("--timeout")) << timeout;
    }
}

TEST(ProgramsCommandLine, EachProgramGivesItsVersionAndAHelpNamingItself)
{
    struct Case { const char *program; const char *version; const char *usage; };
    const Case cases[] = {
        {"corvanel", "corvanel " CORVANEL_VERSION_TEXT, "Usage: corvanel "},
        {"tolvenic", "tolvenic " TOLVENIC_VERSION_TEXT, "Usage: tolvenic "},
        {"calderbeam-sim", "calderbeam-sim " CORVANEL_VERSION_TEXT, "Usage: calderbeam-sim "},
    };
    for (const Case &c : cases) {
        const ProgramRun version = run(e2e::program(c.program), {"--version"}, withoutDisplay());
        EXPECT_EQ(version.exitCode, 0) << c.program;
        EXPECT_EQ(version.out.trimmed(), c.version) << c.program;
        const ProgramRun help = run(e2e::program(c.program), {"--help"}, withoutDisplay());
        EXPECT_EQ(help.exitCode, 0) << c.program;
        EXPECT_TRUE(help.out.startsWith(c.usage)) << c.program << ": " << help.out.left(80).toStdString();
        EXPECT_FALSE(help.out.contains(TEST_BINARY_DIR)) << c.program << ": the usage line names no path";
        EXPECT_TRUE(help.out.contains("--version")) << c.program;
        EXPECT_TRUE(help.out.contains("xit")) << c.program << ": the exit codes are listed";
    }
}

TEST(ProgramsCommandLine, TheBenchmarkExplainsItself)
{
    const ProgramRun help = run(e2e::program("monitor_throughput"), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *word : {"Usage: monitor_throughput", "--count", "--rate", "--seconds", "--find-max"})
        EXPECT_TRUE(help.out.contains(word)) << word;
    const ProgramRun bad = run(e2e::program("monitor_throughput"), {"--rate", "fast"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("--rate")) << bad.err.toStdString();
}

TEST(Demo, APortThatIsTakenIsNamedWithTheWayToPickAnother)
{
    // The demo script runs on a build folder of its own whose programs are the real ones.
    TempDir build;
    ASSERT_TRUE(QFile::link(TEST_BINARY_DIR, build.file("bin")));
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0));
    QProcessEnvironment env = withoutDisplay();
    env.insert("DEMO_PORT", QString::number(holder.localPort()));
    const ProgramRun r = run(TEST_SOURCE_DIR "/scripts/run-demo.sh", {build.path()}, env);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("The demo's UDP port %1 is taken").arg(holder.localPort())))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("DEMO_PORT=")) << r.err.toStdString();
    EXPECT_FALSE(build.exists("demo-root/corvanel.lock")) << "nothing was started";

    env.insert("DEMO_PORT", "70000");
    const ProgramRun invalid = run(TEST_SOURCE_DIR "/scripts/run-demo.sh", {build.path()}, env);
    EXPECT_EQ(invalid.exitCode, 2);
    EXPECT_TRUE(invalid.err.contains("not a port number")) << invalid.err.toStdString();
}

TEST(MonitorProgram, AnHttpEndpointThatIsNoAddressAndPortIsRefusedBeforeAnythingStarts)
{
    for (const char *bad : {"127.0.0.1", "127.0.0.1:70000", "monitor.example:9418", ":9418"}) {
        TempDir root;
        const ProgramRun r = run(e2e::program("corvanel"), {"--headless", "--root", root.path(), "--http", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_TRUE(r.err.contains("--http takes ADDRESS:PORT")) << bad << ": " << r.err.toStdString();
        EXPECT_FALSE(root.exists("Log")) << bad << ": nothing was started";
    }
    const ProgramRun help = run(e2e::program("corvanel"), {"--help"}, withoutDisplay());
    EXPECT_TRUE(help.out.contains("--http <ADDRESS:PORT>")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("[Http]")) << help.out.toStdString();
}
