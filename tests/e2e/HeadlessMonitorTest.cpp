/*
 * Runs the real monitor headless on a temporary root folder, plays a device to it from a loopback
 * UDP socket, and checks what it writes to its files, logs and standard error and how it ends.
 * Each fixture test first gets a Cfg/Config.ini for a candidate port. start() launches the monitor
 * and waits for its port-open line in the system log, send() aims frames built by frame() at that
 * port, and stop() sends SIGTERM and expects status 0. Further tests drive exit statuses 1, 2 and
 * 3, the lock file, the stop signals, the command line and the default root folder.
 */
#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <QDir>
#include <QNetworkDatagram>

#include <gtest/gtest.h>

namespace {

// Every frame begins with the same seven-byte head, so every test speaks as the one device the
// saved files list as 0011223344AA. Then come the command byte, the port byte, the payload length
// as two bytes with the low byte first, the payload and a closing 0x03. A 16-byte payload, for
// example, gives the length bytes 0x10 0x00.
QByteArray frame(quint8 command, quint8 port, const QByteArray &payload)
{
    QByteArray d("\x02\x00\x11\x22\x33\x44\xAA", 7);
    d.append(char(command));
    d.append(char(port));
    d.append(char(payload.size() & 0xFF));
    d.append(char(payload.size() >> 8));
    d.append(payload);
    d.append(char(0x03));
    return d;
}

// Each test gets its own root folder, monitor process and device socket. port always follows the
// last Config.ini written, so send() aims at the port the monitor was told to open.
class HeadlessMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No process starts here; tests that need a monitor call start(). The device socket takes
        // any free loopback port, and the monitor's answers come back to it.
        writeSettings(e2e::candidateMonitorPort());
        ASSERT_TRUE(device.bind(QHostAddress::LocalHost, 0));
    }

    // Overwrites the whole Config.ini, so any other setting an earlier write put there is gone.
    void writeSettings(quint16 serverPort)
    {
        port = serverPort;
        root.write("Cfg/Config.ini", QStringLiteral("[Config]\r\nserver_port=%1\r\n[Log]\r\nDeviceLog=1\r\nPortLog=1\r\n")
                                         .arg(port)
                                         .toUtf8());
    }

    // Starts the monitor and waits until it reports its port open. When another program
    // took the port since it was chosen, the monitor ends (status 2) and starts again
    // on another port.
    void start()
    {
        for (int attempt = 1;; ++attempt) {
            // The log may hold the line of an earlier run already: wait for one more.
            const QByteArray opened = QStringLiteral("UDP Server Port <%1>").arg(port).toUtf8();
            // The count is taken before the process starts, so a line written by this run, however
            // early, lands above it.
            const qsizetype before = systemLog().count(opened);
            monitor.setProgram(e2e::program("corvanel"));
            monitor.setArguments({"--headless", "--root", root.path()});
            monitor.start();
            ASSERT_TRUE(monitor.waitForStarted());
            // The wait also ends when the monitor exits, which it does with status 2 when its port
            // is taken, so a lost port costs no full timeout.
            ASSERT_TRUE(e2e::waitFor(
                [&] { return systemLog().count(opened) > before || monitor.state() == QProcess::NotRunning; }))
                << systemLog().toStdString();
            if (systemLog().count(opened) > before)
                return;
            // With MonitorPortAttempts at 5, attempts 1 to 4 may fail and be retried; a fifth
            // failure stops start() and puts the log in the message.
            ASSERT_LT(attempt, e2e::MonitorPortAttempts) << "the monitor opened no port: " << systemLog().toStdString();
            // The exited process is reaped before the same QProcess object is started again with a
            // new port.
            monitor.waitForFinished();
            writeSettings(e2e::candidateMonitorPort());
        }
    }

    void stop()
    {
        ASSERT_TRUE(e2e::terminate(monitor));
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(monitor.exitCode(), 0);
        // Standard error is read only after the process has ended, so stderrText holds the whole
        // closing summary the tests search.
        stderrText = monitor.readAllStandardError();
    }

    void send(const QByteArray &datagram) { device.writeDatagram(datagram, QHostAddress::LocalHost, port); }

    QByteArray systemLog() const { return e2e::systemLogIn(root.path()); }
    QByteArray eventLog() const { return e2e::eventLogIn(root.path()); }

    TempDir root;
    quint16 port = 0;
    QUdpSocket device;
    QProcess monitor;
    QByteArray stderrText;
};

} // namespace

TEST_F(HeadlessMonitor, PlaysADeviceThenSavesEverythingAndRestartsCleanly)
{
    start();
    // An empty start command goes first; its answer proves the port is served before anything else
    // is sent.
    send(frame(0xFF, 0, {}));
    ASSERT_TRUE(device.waitForReadyRead(5000));
    EXPECT_EQ(device.receiveDatagram().data(), QByteArray::fromHex("02100003"));

    send(frame(0x10, 0, "Ports=2,Model=CB-2,IP=127.0.0.1,Name=Boiler-3,Corvanel=127.0.0.1"));
    QByteArray states(16, '\0');
    states[0] = 2;
    states[1] = 1;
    send(frame(0x30, 0, states));
    // The wait below looks in the detail file for the value this port-2 frame brings.
    send(frame(0x72, 2, QByteArray::fromHex("102700000100000000000000000000000000000000")));
    send(frame(0x40, 1, {}));
    send(QByteArray("\x02\x01", 2)); // too short: dropped

    ASSERT_TRUE(e2e::waitFor([&] { return root.read("Cfg/DeviceDetail.ini").contains("PORT_COUNT_TX_02=10000"); }));
    stop();

    // Six datagrams were sent above and only the two-byte one is dropped, which gives received=6
    // handled=5 dropped=1.
    EXPECT_TRUE(stderrText.contains("datagrams received=6 handled=5 dropped=1")) << stderrText.toStdString();
    const QByteArray list = root.read("Cfg/DeviceList.txt");
    EXPECT_TRUE(list.startsWith("Default,Default,0011223344AA,2,CB-2, ,")) << list.left(120).toStdString();
    EXPECT_EQ(list.count("\r\n"), 200);
    const QByteArray detail = root.read("Cfg/DeviceDetail.ini");
    EXPECT_TRUE(detail.contains("[0011223344AA]\r\n"));
    EXPECT_TRUE(detail.contains("ALIVE=YES\r\n"));
    EXPECT_TRUE(detail.contains("PORT_LED_01=02\r\n"));
    // Port 1 was cleared by command 0x40, as the log line below shows, so its transmit counter is
    // saved empty.
    EXPECT_TRUE(detail.contains("PORT_COUNT_TX_01=\r\n"));
    const QByteArray log = systemLog();
    EXPECT_TRUE(log.contains("]Corvanel Start \r\n"));
    EXPECT_TRUE(log.contains("]Send Cmd <10> Start Ok. \r\n"));
    EXPECT_TRUE(log.contains("]CMD<40>received. <01> Ports clear ok. \r\n"));
    // The End line must be the last thing in the log, after the files were saved.
    EXPECT_TRUE(log.endsWith("]Corvanel End.  \r\n")) << log.right(400).toStdString();
    EXPECT_TRUE(eventLog().contains("[Default name<0011223344AA>] System ready\r\n"));
    EXPECT_TRUE(eventLog().contains("[Boiler-3<0011223344AA>]port 01  Connect Successfully\r\n"));

    // A clean restart: the device is still known, nobody starts alive.
    start();
    // ALIVE=NO shows the second run loaded the device from the saved files without it reporting
    // again.
    ASSERT_TRUE(e2e::waitFor([&] { return root.read("Cfg/DeviceDetail.ini").contains("ALIVE=NO"); }));
    stop();
    // The counters start from zero in each run, and nothing was sent in this one.
    EXPECT_TRUE(stderrText.contains("datagrams received=0 handled=0 dropped=0"));
    EXPECT_TRUE(root.read("Cfg/DeviceList.txt").startsWith("Default,Default,0011223344AA,2,CB-2, ,"));
    // Both runs append to the same file for the day, hence two Start lines.
    EXPECT_EQ(systemLog().count("]Corvanel Start \r\n"), 2);
}

TEST_F(HeadlessMonitor, APortHeldByAnotherProgramEndsTheMonitorWithStatus2AndTheSystemsReason)
{
    // The port is held by this test from its first moment, on every address.
    QUdpSocket holder;
    // Bound on every IPv4 address so the monitor's bind fails wherever it binds; port 0 lets the
    // system pick a free one. writeSettings also sets port, which the expected messages use.
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0));
    writeSettings(holder.localPort());
    monitor.setProgram(e2e::program("corvanel"));
    monitor.setArguments({"--headless", "--root", root.path()});
    monitor.start();
    // No signal is sent: the monitor must end by itself.
    ASSERT_TRUE(monitor.waitForFinished(10000)) << "a monitor without its port must not run on";
    EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor.exitCode(), 2);
    const QByteArray err = monitor.readAllStandardError();
    EXPECT_TRUE(err.contains(QStringLiteral("cannot open UDP port %1: Address already in use").arg(port).toUtf8()))
        << err.toStdString();
    const QByteArray log = systemLog();
    EXPECT_TRUE(log.contains(QStringLiteral("UDP Server open failed. Port <%1> <Address already in use>").arg(port).toUtf8()))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Network check please."));
    // Even a run that never opened its port saves its files and writes the End line.
    EXPECT_TRUE(log.endsWith("]Corvanel End.  \r\n")) << "the files are still saved";
}

TEST_F(HeadlessMonitor, AServerPortThatIsNoPortNumberIsRefused)
{
    // Before, "" and "abc" bound a random port and "40a" port 40; 70000 and -1 ran on deaf.
    for (const char *value : {"70000", "-1", "0", "", "abc", "40a", "4000.5"}) {
        // Each value replaces the whole Config.ini, and each process must end by itself with
        // status 2.
        root.write("Cfg/Config.ini", QByteArray("[Config]\r\nserver_port=") + value + "\r\n");
        QProcess process;
        process.setProgram(e2e::program("corvanel"));
        process.setArguments({"--headless", "--root", root.path()});
        process.start();
        ASSERT_TRUE(process.waitForFinished(10000)) << value;
        EXPECT_EQ(process.exitCode(), 2) << value;
        const QByteArray err = process.readAllStandardError();
        EXPECT_TRUE(err.contains(QByteArray("cannot open UDP port ") + value + ": not a port number from 1 to 65535"))
            << value << ": " << err.toStdString();
        // The system log keeps every run of the day, so this finds the line of this value's run
        // among earlier ones. The refused value is echoed as written.
        EXPECT_TRUE(systemLog().contains(QByteArray("UDP Server open failed. Port <") + value
                                         + "> <not a port number from 1 to 65535>"))
            << value;
    }
}

TEST_F(HeadlessMonitor, EveryStopSignalSavesTheFilesAndEndsWithStatus0)
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // Emptying DeviceList.txt first means the wait below sees this run's save, not the one
        // left by the previous signal.
        root.write("Cfg/DeviceList.txt", QByteArray());
        start();
        send(frame(0x10, 0, "Ports=2,Model=CB-2,IP=127.0.0.1,Name=Boiler-3,Corvanel=127.0.0.1"));
        ASSERT_TRUE(e2e::waitFor([&] { return root.read("Cfg/DeviceList.txt").contains("0011223344AA"); }))
            << signalNumber;
        ::kill(pid_t(monitor.processId()), signalNumber);
        // For each of the four signals the exit must be normal with status 0. The summary and End
        // line must be written, and the lock file must be removed.
        ASSERT_TRUE(monitor.waitForFinished(10000)) << signalNumber;
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit) << signalNumber;
        EXPECT_EQ(monitor.exitCode(), 0) << signalNumber;
        EXPECT_TRUE(monitor.readAllStandardError().contains("datagrams received=")) << signalNumber;
        EXPECT_TRUE(systemLog().endsWith("]Corvanel End.  \r\n")) << signalNumber;
        EXPECT_FALSE(root.exists("corvanel.lock")) << signalNumber;
    }
}

TEST_F(HeadlessMonitor, AStopThatCannotSaveAFileEndsWithStatus3AndNamesIt)
{
    // A folder where the file goes: the new file cannot be renamed over it, even by root.
    for (const char *file : {"Cfg/TreeList.txt", "Cfg/DeviceList.txt", "Cfg/DeviceDetail.ini"}) {
        start();
        send(frame(0x10, 0, "Ports=2,Model=CB-2,IP=127.0.0.1,Name=Boiler-3,Corvanel=127.0.0.1"));
        ASSERT_TRUE(e2e::waitFor([&] { return root.read("Cfg/DeviceDetail.ini").contains("[0011223344AA]"); })) << file;
        QFile::remove(root.file(file));
        // The file written inside leaves a non-empty folder at the path the monitor must save to.
        root.write(QStringLiteral("%1/in-the-way").arg(file), "x");
        QByteArray states(16, '\0');
        states[0] = 2;
        // A first byte of 2 changes a port state, so the detail file has something new to write at
        // the stop.
        send(frame(0x30, 0, states)); // the detail file has news to save
        // A start packet after it: its answer says the port states were handled too.
        send(frame(0xFF, 0, {}));
        bool answered = false;
        // Other answers may be queued first, so the loop reads until the start answer arrives, or
        // until 5 s pass with nothing new.
        while (!answered && (device.hasPendingDatagrams() || device.waitForReadyRead(5000)))
            answered = device.receiveDatagram().data() == QByteArray::fromHex("02100003");
        ASSERT_TRUE(answered) << file;
        ::kill(pid_t(monitor.processId()), SIGTERM);
        ASSERT_TRUE(monitor.waitForFinished(10000)) << file;
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit) << file;
        // Status 3 and both messages name the path that could not be saved and say the older files
        // remain.
        EXPECT_EQ(monitor.exitCode(), 3) << file;
        const QByteArray err = monitor.readAllStandardError();
        const QByteArray path = root.file(file).toUtf8();
        EXPECT_TRUE(err.contains("corvanel: stopped without saving " + path + "; the previous files are kept"))
            << file << ": " << err.toStdString();
        EXPECT_TRUE(systemLog().contains("]Files not saved at the end. <" + path + "> The previous files are kept."))
            << file;
        // The folder goes away so the next round and the final start() can save that file again.
        QDir(root.file(file)).removeRecursively();
    }
    // Once every file can be written again, a stop ends with 0.
    start();
    // stop() expects status 0 once nothing blocks a save.
    stop();
}

TEST_F(HeadlessMonitor, ASecondMonitorOnTheSameRootSaysWhoHoldsItAndEndsWithStatus1)
{
    start();
    // The lock file exists as long as the first monitor runs.
    ASSERT_TRUE(root.exists("corvanel.lock"));

    QProcess second;
    second.setProgram(e2e::program("corvanel"));
    second.setArguments({"--headless", "--root", root.path()});
    second.start();
    ASSERT_TRUE(second.waitForFinished(10000));
    // Status 1, and the message names the process id of the monitor holding the root.
    EXPECT_EQ(second.exitCode(), 1);
    const QByteArray err = second.readAllStandardError();
    EXPECT_TRUE(err.contains(QStringLiteral("is in use by another monitor: process %1").arg(monitor.processId()).toUtf8()))
        << err.toStdString();
    EXPECT_EQ(systemLog().count("]Corvanel Start \r\n"), 1) << "the second one touched nothing";

    // The first one runs on unharmed and lets go of the root at its end.
    send(frame(0xFF, 0, {}));
    // An answer to the start packet shows the first monitor still serves its port after the second
    // one tried.
    ASSERT_TRUE(device.waitForReadyRead(5000));
    stop();
    // The lock is gone after a normal stop, and another monitor can start on the same root.
    EXPECT_FALSE(root.exists("corvanel.lock"));
    start();
    stop();
}

TEST_F(HeadlessMonitor, ALockLeftByAMonitorThatDiedIsTakenOver)
{
    start();
    ::kill(pid_t(monitor.processId()), SIGKILL);
    ASSERT_TRUE(monitor.waitForFinished(10000));
    // SIGKILL leaves no chance to clean up, so the lock file stays. start() succeeding afterwards
    // shows that a lock whose process is gone does not block a new monitor.
    ASSERT_TRUE(root.exists("corvanel.lock"));
    start();
    stop();
}

TEST(CorvanelCommandLine, HelpVersionAndBadArguments)
{
    QProcess process;
    process.setProgram(e2e::program("corvanel"));
    process.setArguments({"--help"});
    process.start();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(help.startsWith("Usage: corvanel [options]")) << help.toStdString();
    for (const char *word : {"--headless", "--root", "--help", "--version", "CORVANEL_ROOT", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "Exit status", "  0 ", "  1 ", "  2 "})
        EXPECT_TRUE(help.contains(word)) << word;

    // The same QProcess is reused: each start() runs a new process with the new arguments once the
    // previous one has finished.
    process.setArguments({"--help-all"});
    process.start();
    ASSERT_TRUE(process.waitForFinished(10000)) << "--help-all only prints";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().startsWith("Usage: corvanel [options]"));

    process.setArguments({"--version"});
    process.start();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    // Exactly the program name, a space, the built-in version text and a newline.
    EXPECT_EQ(process.readAllStandardOutput(), "corvanel " CORVANEL_VERSION_TEXT "\n");

    // An unknown option, an extra positional argument and --root without its value each end with
    // status 2 and point to --help.
    for (const QStringList &bad : {QStringList{"--colour"}, QStringList{"--headless", "extra"}, QStringList{"--root"}}) {
        process.setArguments(bad);
        process.start();
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains("Try 'corvanel --help'.")) << bad.join(' ').toStdString();
    }
}

TEST(CorvanelCommandLine, TheDefaultRootFolderFollowsXdgDataHome)
{
    TempDir dir;
    // The monitor refuses port 0; a port taken in the moment before it binds ends this one
    // run with status 2, which the check of the exit status below reports.
    const quint16 port = e2e::candidateMonitorPort();
    // Config.ini is placed at data/Corvanel under XDG_DATA_HOME, where the default root is
    // expected.
    dir.write("data/Corvanel/Cfg/Config.ini", QStringLiteral("[Config]\r\nserver_port=%1\r\n").arg(port).toUtf8());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With CORVANEL_ROOT removed, only the XDG variables and HOME decide the root. HOME points
    // into the temporary folder, so a fallback to the home folder would show up there and not in
    // the real home.
    env.remove("CORVANEL_ROOT");
    env.insert("HOME", dir.file("home"));
    env.insert("XDG_DATA_HOME", dir.file("data"));
    env.insert("XDG_CONFIG_HOME", dir.file("config"));
    process.setProcessEnvironment(env);
    process.setProgram(e2e::program("corvanel"));
    process.setArguments({"--headless"});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    // The lock file and Log folder appearing under data/Corvanel show that this folder became the
    // root.
    EXPECT_TRUE(e2e::waitFor([&] { return dir.exists("data/Corvanel/corvanel.lock") && dir.exists("data/Corvanel/Log"); }));
    EXPECT_TRUE(e2e::terminate(process));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Nothing was created under the default data path below HOME.
    EXPECT_FALSE(dir.exists("home/.local/share/Corvanel"));
}
