/*
 * Runs each program of the suite as a child process and checks its command line: help, version,
 * exit statuses, refusals of bad values, and behavior without a display. It also checks the demo
 * script on a taken port and on Ctrl+C. run() starts a program, waits up to 20 s and returns the
 * exit and both output streams in a ProgramRun. withoutDisplay() gives an environment with no
 * display variables. helpExitStatuses() and manExitStatuses() turn the exit-status lists of a
 * --help text and of a groff-formatted man page into maps from status to whitespace-collapsed
 * meaning, so the two can be compared.
 */
#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStandardPaths>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cerrno>
#include <unistd.h>

namespace {
struct ProgramRun {
    // A run that did not finish in time is returned as these defaults: -1, CrashExit and empty
    // texts.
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
    // On timeout the child is killed and reaped before returning, so no process outlives the call.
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
    // DISPLAY and WAYLAND_DISPLAY are where a GUI program finds a display, and QT_QPA_PLATFORM
    // would force a platform plugin. With all three gone, the programs run as on a machine without
    // a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    return env;
}
// Runs of whitespace, line ends included, become single spaces, so meanings wrapped differently by
// --help and by groff compare equal.
QString collapsed(const QString &text) { return text.simplified(); }

// The exit statuses a --help text lists after "Exit status:": "  N  meaning", continued
// on indented lines.
QMap<int, QString> helpExitStatuses(const QString &help)
{
    QMap<int, QString> statuses;
    // The heading must be followed by a line end; without it the map stays empty.
    const qsizetype start = help.indexOf("Exit status:\n");
    if (start < 0)
        return statuses;
    const QRegularExpression entry(QStringLiteral("^  (\\d+)\\s+(\\S.*)$"));
    int current = -1;
    // mid(1) skips the heading line. For example, the lines "  2  the UDP port" and "     could
    // not be opened" give statuses[2] = "the UDP port could not be opened". A continuation needs
    // five spaces of indent and a preceding entry; the first line that is neither ends the list.
    for (const QString &line : help.mid(start).split('\n').mid(1)) {
        const QRegularExpressionMatch m = entry.match(line);
        if (m.hasMatch()) {
            current = m.captured(1).toInt();
            statuses[current] = m.captured(2);
        } else if (current >= 0 && line.startsWith("     ") && !line.trimmed().isEmpty()) {
            statuses[current] += ' ' + line.trimmed();
        } else {
            break;
        }
    }
    for (QString &meaning : statuses)
        meaning = collapsed(meaning);
    return statuses;
}

// The exit statuses of a man page as a reader sees them: formatted by groff as plain
// text (no hyphenation), the EXIT STATUS section's "N   meaning" entries.
QMap<int, QString> manExitStatuses(const QString &page, QString *error)
{
    QProcess groff;
    // -man reads the man macros, -rHY=0 turns hyphenation off so no word is split across lines,
    // and -Tascii gives plain ASCII. -P-cbou has the output driver print neither escape sequences
    // nor bold, underline or other overstrikes, so the words match the help text.
    groff.start("groff", {"-man", "-rHY=0", "-Tascii", "-P-cbou", page});
    if (!groff.waitForFinished(20000) || groff.exitCode() != 0) {
        *error = "groff failed: " + QString::fromUtf8(groff.readAllStandardError());
        return {};
    }
    const QStringList lines = QString::fromUtf8(groff.readAllStandardOutput()).split('\n');
    QMap<int, QString> statuses;
    // indexOf on the list matches whole lines only, so the heading must stand alone on its line,
    // as groff prints it.
    const qsizetype start = lines.indexOf("EXIT STATUS");
    if (start < 0) {
        *error = "no EXIT STATUS section";
        return statuses;
    }
    const QRegularExpression entry(QStringLiteral("^\\s+(\\d+)\\s+(\\S.*)$"));
    int current = -1;
    // The section lasts while lines are empty or indented; the next heading starts in the first
    // column and ends it. Empty lines after an entry add only a space, which collapsed() removes.
    for (qsizetype i = start + 1; i < lines.size() && (lines[i].isEmpty() || lines[i].startsWith(' ')); ++i) {
        const QRegularExpressionMatch m = entry.match(lines[i]);
        if (m.hasMatch())
            statuses[current = m.captured(1).toInt()] = m.captured(2);
        else if (current >= 0)
            statuses[current] += ' ' + lines[i].trimmed();
    }
    for (QString &meaning : statuses)
        meaning = collapsed(meaning);
    return statuses;
}

} // namespace

TEST(ProgramsCommandLine, EachManPageListsTheExitStatusesOfItsProgramsHelp)
{
    if (QStandardPaths::findExecutable("groff").isEmpty())
        GTEST_SKIP() << "groff is not installed (scripts/install-deps.sh installs groff-base)";
    for (const char *program : {"corvanel", "tolvenic", "calderbeam-sim"}) {
        // Help is asked for without a display, so the GUI programs must print it too.
        const ProgramRun help = run(e2e::program(program), {"--help"}, withoutDisplay());
        ASSERT_EQ(help.exitCode, 0) << program;
        const QMap<int, QString> fromHelp = helpExitStatuses(help.out);
        // Requiring three statuses catches a help whose list was not found, where an empty map on
        // both sides would compare equal.
        EXPECT_GE(fromHelp.size(), 3) << program << ": " << help.out.toStdString();
        QString error;
        const QMap<int, QString> fromMan = manExitStatuses(QStringLiteral(TEST_MAN_DIR "/%1.1").arg(program), &error);
        EXPECT_TRUE(error.isEmpty()) << program << ": " << error.toStdString();
        // Both sources must list the same statuses, each with the same meaning after collapsing.
        EXPECT_EQ(fromMan.keys(), fromHelp.keys()) << program;
        for (auto it = fromHelp.cbegin(); it != fromHelp.cend(); ++it)
            EXPECT_EQ(fromMan.value(it.key()), it.value()) << program << " exit status " << it.key();
    }
}

TEST(ProgramsCommandLine, TheMonitorsExitStatusesNameEveryStopSignalAndTheUnsavedFiles)
{
    // Each meaning is checked for the words that tie the status to its cause. For the monitor, 0
    // must name all four stop signals.
    const QMap<int, QString> statuses = helpExitStatuses(run(e2e::program("corvanel"), {"--help"}, withoutDisplay()).out);
    for (const char *signalName : {"SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"})
        EXPECT_TRUE(statuses.value(0).contains(signalName)) << signalName;
    EXPECT_TRUE(statuses.value(1).contains("another monitor"));
    EXPECT_TRUE(statuses.value(2).contains("UDP port"));
    EXPECT_TRUE(statuses.value(3).contains("could not be saved"));
    const QMap<int, QString> tool = helpExitStatuses(run(e2e::program("tolvenic"), {"--help"}, withoutDisplay()).out);
    EXPECT_TRUE(tool.value(1).contains("upgrade failed"));
}

TEST(ToolProgram, WithoutADisplayItSaysSoAndEndsWithStatus2)
{
    // Before, Qt aborted inside (status 134) when it found no display.
    const ProgramRun none = run(e2e::program("tolvenic"), {}, withoutDisplay());
    // A normal exit with status 2, not a signal abort.
    EXPECT_EQ(none.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains("tolvenic: no display found")) << none.err.toStdString();

    // A display that is named but cannot be opened: the same, not an abort.
    QProcessEnvironment gone = withoutDisplay();
    gone.insert("DISPLAY", ":97");
    // QT_QPA_PLATFORM=xcb forces the X11 plugin, so the named display is actually tried.
    gone.insert("QT_QPA_PLATFORM", "xcb");
    const ProgramRun unreachable = run(e2e::program("tolvenic"), {}, gone);
    EXPECT_EQ(unreachable.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(unreachable.exitCode, 2);
    EXPECT_TRUE(unreachable.err.contains("tolvenic: no display could be opened (:97)")) << unreachable.err.toStdString();

    // The monitor's windows the same way.
    const ProgramRun monitor = run(e2e::program("corvanel"), {"--root", TempDir().path()}, gone);
    // --root points at a temporary folder that lives through the run() call. Without --headless
    // the monitor needs its windows and must report the display the same way tolvenic does.
    EXPECT_EQ(monitor.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(monitor.exitCode, 2);
    EXPECT_TRUE(monitor.err.contains("corvanel: no display could be opened (:97)")) << monitor.err.toStdString();
}

TEST(ToolProgram, TimeoutsThatAreNoNumberOfSecondsAreRefused)
{
    // "nan" used to pass the check and hang the search.
    for (const char *timeout : {"nan", "inf", "-1", "-inf"}) {
        // --bind and --broadcast keep any search on loopback addresses; each timeout must instead
        // be refused with status 2 and a message naming --timeout.
        const ProgramRun r = run(e2e::program("tolvenic"),
                          {"--bind", "127.0.0.1", "--broadcast", "127.0.0.2", "search", "--timeout", timeout});
        EXPECT_EQ(r.exitCode, 2) << timeout;
        EXPECT_TRUE(r.err.contains("--timeout")) << timeout;
    }
}

TEST(ProgramsCommandLine, EachProgramGivesItsVersionAndAHelpNamingItself)
{
    struct Case { const char *program; const char *version; const char *usage; };
    // calderbeam-sim reports the monitor's version text; tolvenic has its own.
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
        // The programs are run from TEST_BINARY_DIR, so finding it in the help would mean the
        // usage line printed the invoked path instead of the bare name.
        EXPECT_FALSE(help.out.contains(TEST_BINARY_DIR)) << c.program << ": the usage line names no path";
        EXPECT_TRUE(help.out.contains("--version")) << c.program;
        // "xit" matches both "Exit" and "exit", whichever case the heading uses.
        EXPECT_TRUE(help.out.contains("xit")) << c.program << ": the exit codes are listed";
    }
}

TEST(ProgramsCommandLine, TheBenchmarkExplainsItself)
{
    const ProgramRun help = run(e2e::program("monitor_throughput"), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *word : {"Usage: monitor_throughput", "--count", "--rate", "--seconds", "--find-max"})
        EXPECT_TRUE(help.out.contains(word)) << word;
    // A rate that is no number ends with status 2 and a message naming the option.
    const ProgramRun bad = run(e2e::program("monitor_throughput"), {"--rate", "fast"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("--rate")) << bad.err.toStdString();
}

TEST(Demo, APortThatIsTakenIsNamedWithTheWayToPickAnother)
{
    // The demo script runs on a build folder of its own whose programs are the real ones.
    TempDir build;
    // bin is a symlink to the built programs, so demo-root and anything else the script creates
    // land in this temporary folder.
    ASSERT_TRUE(QFile::link(TEST_BINARY_DIR, build.file("bin")));
    QUdpSocket holder;
    // Held on every IPv4 address so the demo's monitor cannot bind it; DEMO_PORT points the demo
    // at it.
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0));
    QProcessEnvironment env = withoutDisplay();
    env.insert("DEMO_PORT", QString::number(holder.localPort()));
    const ProgramRun r = run(TEST_SOURCE_DIR "/scripts/run-demo.sh", {build.path()}, env);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("The demo's UDP port %1 is taken").arg(holder.localPort())))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("DEMO_PORT=")) << r.err.toStdString();
    EXPECT_FALSE(build.exists("demo-root/corvanel.lock")) << "nothing was started";

    // 70000 is above 65535 and must be refused as no port number, again with status 2.
    env.insert("DEMO_PORT", "70000");
    const ProgramRun invalid = run(TEST_SOURCE_DIR "/scripts/run-demo.sh", {build.path()}, env);
    EXPECT_EQ(invalid.exitCode, 2);
    EXPECT_TRUE(invalid.err.contains("not a port number")) << invalid.err.toStdString();
}

TEST(Demo, CtrlCStopsEveryProgramAndEndsQuietly)
{
    // Ctrl+C sends SIGINT to the terminal's whole process group: the demo script (or the
    // make that runs it), the simulator and the monitor together. Before, the script then
    // died writing "quit" to the simulator's pipe, and make said "Broken pipe".
    TempDir build;
    ASSERT_TRUE(QFile::link(TEST_BINARY_DIR, build.file("bin")));
    const QString script = QStringLiteral(TEST_SOURCE_DIR "/scripts/run-demo.sh");
    // The recipe of `make run`, without the build it depends on.
    build.write("Makefile", ("run:\n\t@" + script + " " + build.path() + "\n").toUtf8());
    struct Case {
        const char *name;
        QString program;
        QStringList arguments;
    };
    // The script is run directly and through make, with the same Makefile recipe.
    const Case cases[] = {
        {"run-demo.sh", script, {build.path()}},
        {"make run", QStringLiteral("make"), {"-f", build.file("Makefile"), "run"}},
    };
    for (const Case &c : cases) {
        QProcessEnvironment env = withoutDisplay();
        // A port taken in the moment before the demo's monitor binds it fails this case with
        // the demo's own message, in the output shown below.
        env.insert("DEMO_PORT", QString::number(e2e::candidateMonitorPort()));
        QProcess demo;
        demo.setProcessEnvironment(env);
        // Merged channels let one readAll() collect both streams in the order written.
        demo.setProcessChannelMode(QProcess::MergedChannels);
        // A session of its own, as a terminal gives: its process group is what Ctrl+C reaches.
        demo.setChildProcessModifier([] { ::setsid(); });
        demo.start(c.program, c.arguments);
        ASSERT_TRUE(demo.waitForStarted()) << c.name;
        // After setsid the child leads a new session and process group whose id is its pid, so
        // -group reaches the script and every program it started.
        const pid_t group = pid_t(demo.processId());
        QByteArray output;
        // The two lines appear once the monitor and the simulator are up. Reading inside the wait
        // keeps the pipe drained and the output complete.
        const bool running = e2e::waitFor([&] {
            output += demo.readAll();
            return output.contains("corvanel: headless, root") && output.contains("calderbeam-sim: 8 devices");
        });
        EXPECT_TRUE(running) << c.name << ": " << output.toStdString();
        ::kill(-group, SIGINT);
        const bool ended = demo.waitForFinished(20000);
        output += demo.readAll();
        EXPECT_TRUE(ended) << c.name;
        // Only the script's own exit is checked; the status of make is left aside.
        if (c.program == script) {
            EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit) << c.name;
            EXPECT_EQ(demo.exitCode(), 0) << c.name << ": " << output.toStdString();
        }
        EXPECT_FALSE(output.contains("Broken pipe")) << c.name << ": " << output.toStdString();
        // make marks a failed recipe with "***".
        EXPECT_FALSE(output.contains("***")) << c.name << ": " << output.toStdString();
        EXPECT_TRUE(output.contains("datagrams received=")) << c.name << ": the monitor saved and stopped";
        // kill with signal 0 on the group fails with ESRCH once no process of it is left.
        const bool noneLeft = e2e::waitFor([&] { return ::kill(-group, 0) != 0 && errno == ESRCH; });
        EXPECT_TRUE(noneLeft) << c.name << ": a program of the demo is still running";
        // A demo that did not end, or a program still running, is killed so nothing outlives the
        // test.
        if (!noneLeft || !ended)
            ::kill(-group, SIGKILL);
        // Neither the lock nor the simulator's control file may be left behind.
        EXPECT_FALSE(build.exists("demo-root/corvanel.lock")) << c.name;
        EXPECT_FALSE(build.exists("demo-root/sim-control")) << c.name;
    }
}

TEST(MonitorProgram, AnHttpEndpointThatIsNoAddressAndPortIsRefusedBeforeAnythingStarts)
{
    // The bad values are: no port, a port above 65535, a host name instead of an address, and no
    // address.
    for (const char *bad : {"127.0.0.1", "127.0.0.1:70000", "monitor.example:9418", ":9418"}) {
        TempDir root;
        const ProgramRun r = run(e2e::program("corvanel"), {"--headless", "--root", root.path(), "--http", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_TRUE(r.err.contains("--http takes ADDRESS:PORT")) << bad << ": " << r.err.toStdString();
        // No Log folder shows the refusal came before the monitor touched its root.
        EXPECT_FALSE(root.exists("Log")) << bad << ": nothing was started";
    }
    const ProgramRun help = run(e2e::program("corvanel"), {"--help"}, withoutDisplay());
    // The help must document the option and the [Http] settings section.
    EXPECT_TRUE(help.out.contains("--http <ADDRESS:PORT>")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("[Http]")) << help.out.toStdString();
}
