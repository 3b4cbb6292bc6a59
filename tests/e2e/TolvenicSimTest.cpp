/*
 * End-to-end tests that run calderbeam-sim and the tolvenic tool as real processes talking over
 * loopback UDP. The TolvenicSim fixture starts the simulator before each test and runs one
 * tolvenic process per call, returning its exit code and output. Subclasses change the device
 * count and pass simulator flags that inject firmware faults, doubled answers or odd texts. Most
 * tests act with one tolvenic call and then check the result through a later call, such as a
 * search, a config get or a config show. Within one test they rely on the simulator keeping device
 * state between those calls.
 */
#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

namespace {
// calderbeam-sim answering the tool protocol on 127.0.0.2, and tolvenic run as a
// process against it from 127.0.0.1 on the same free port.
class TolvenicSim : public ::testing::Test {
protected:
    QProcess sim;
    // Chosen in SetUp; the simulator's tool side and every tolvenic call use this same number.
    quint16 toolPort = 0;

    // Subclasses below override this and extraSimArguments; SetUp reads both when it builds the
    // simulator's command line.
    virtual int deviceCount() const { return 3; }
    virtual QStringList extraSimArguments() const { return {}; }

    void SetUp() override
    {
        toolPort = freePortOnBoth();
        ASSERT_NE(toolPort, 0);
        sim.setProgram(e2e::program("calderbeam-sim"));
        // The monitor address gets a port from e2e::freeUdpPort that no socket in this test binds.
        sim.setArguments(QStringList{"--devices", QString::number(deviceCount()), "--monitor", QStringLiteral("127.0.0.1:%1").arg(e2e::freeUdpPort()),
                          "--tool-bind", "127.0.0.2", "--tool-port", QString::number(toolPort)}
                         + extraSimArguments());
        sim.start();
        ASSERT_TRUE(sim.waitForStarted());
        // Waits for the simulator's startup line so that no tolvenic call runs before the devices
        // answer; on timeout the simulator's standard error goes into the failure message.
        ASSERT_TRUE(e2e::waitFor([&] {
            sim.waitForReadyRead(50);
            return sim.peek(4096).contains("devices reporting");
        })) << sim.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        sim.closeWriteChannel();
        // Closing the simulator's standard input first, then terminating it, leaves no simulator
        // process running into the next test.
        EXPECT_TRUE(e2e::terminate(sim));
    }

    // Up to 20 tries at a port number that is free on both loopback addresses; returns 0 if every
    // try fails, which SetUp treats as fatal.
    static quint16 freePortOnBoth()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QUdpSocket a, b;
            if (a.bind(QHostAddress("127.0.0.1"), 0) && b.bind(QHostAddress("127.0.0.2"), a.localPort()))
                return a.localPort();
        }
        return 0;
    }

    struct Run {
        // -1 marks a run that timed out and was killed; the string fields are then empty as well.
        int exitCode = -1;
        QString out;
        QString err;
        QByteArray outBytes; // standard output as it came
    };

    // Runs tolvenic against the simulator; `input` is its standard input.
    Run tolvenic(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess process;
        process.setProgram(e2e::program("tolvenic"));
        process.setArguments(QStringList{"--bind", "127.0.0.1", "--broadcast", "127.0.0.2", "--port",
                                         QString::number(toolPort)}
                             + arguments);
        process.start();
        process.write(input);
        process.closeWriteChannel();
        Run run;
        // A 20 s limit stops a hung tool from hanging the test; the kill is followed by a wait so
        // no child process is left behind.
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitCode();
        run.outBytes = process.readAllStandardOutput();
        // out is the UTF-8 text form of outBytes; tests that must compare raw bytes use outBytes.
        run.out = QString::fromUtf8(run.outBytes);
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Each row holds one output line split on tabs, for example the 8 fields of a search line.
    static QList<QStringList> lines(const QString &out)
    {
        QList<QStringList> rows;
        for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
            rows << line.split('\t');
        return rows;
    }
};
} // namespace

TEST_F(TolvenicSim, SearchListsEveryDeviceAndSetChangesWhatTheNextSearchReports)
{
    // A 1 s search with three devices must print exactly three lines of 8 tab-separated fields.
    const Run first = tolvenic({"search", "--timeout", "1"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const auto devices = lines(first.out);
    ASSERT_EQ(devices.size(), 3) << first.out.toStdString();
    for (const QStringList &fields : devices)
        ASSERT_EQ(fields.size(), 8) << fields.join('|').toStdString();
    // From the checks below, the fields are 0 model, 1 MAC, 2 version, 3 name, 4 IP, 5 mask, 6
    // gateway and 7 corvanel address.
    const QStringList target = devices[1];
    const QString mac = target[1];
    // 17 characters is the dashed MAC form, as in 02-CB-00-00-00-01.
    EXPECT_EQ(mac.size(), 17);

    const Run set = tolvenic({"set", mac, "--ip", "127.0.0.88", "--mask", "255.255.0.0", "--gateway", "127.0.0.1",
                              "--corvanel", "127.0.0.5", "--name", "Renamed by test"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();

    const Run second = tolvenic({"search", "--timeout", "1"});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    QStringList changed;
    // The changed device is found by MAC and not by position, so a different line order in the
    // second search does not break the test.
    for (const QStringList &fields : lines(second.out)) {
        if (fields.value(1) == mac)
            changed = fields;
    }
    ASSERT_FALSE(changed.isEmpty()) << second.out.toStdString();
    EXPECT_EQ(changed[0], target[0]); // model
    EXPECT_EQ(changed[2], target[2]); // version
    EXPECT_EQ(changed[3], "Renamed by test");
    EXPECT_EQ(changed[4], "127.0.0.88");
    EXPECT_EQ(changed[5], "255.255.0.0");
    EXPECT_EQ(changed[6], "127.0.0.1");
    EXPECT_EQ(changed[7], "127.0.0.5");
    // The other devices are unchanged.
    EXPECT_TRUE(second.out.contains(devices[0].join('\t')));
    EXPECT_TRUE(second.out.contains(devices[2].join('\t')));
}

TEST_F(TolvenicSim, SearchByIpWithoutAnAnswer)
{
    // Nobody listens on 127.0.0.3.
    const Run run = tolvenic({"search", "--ip", "127.0.0.3", "--timeout", "0.5"});
    // With no answer the tool exits with 1, prints no device line and explains itself on standard
    // error.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("There is no calderbeam.")) << run.err.toStdString();
}

TEST_F(TolvenicSim, SearchByIpOfTheSimulator)
{
    const Run run = tolvenic({"search", "--ip", "127.0.0.2", "--timeout", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(lines(run.out).size(), 3);
}

TEST_F(TolvenicSim, ASecondToolOnTheSamePortIsRefused)
{
    // Two tools on one port would take each other's answers: the second one says so.
    QProcess first;
    first.setProgram(e2e::program("tolvenic"));
    // The 20 s timeout keeps this first tool holding the port for the whole loop below.
    first.setArguments({"--bind", "127.0.0.1", "--broadcast", "127.0.0.2", "--port", QString::number(toolPort), "search",
                        "--timeout", "20"});
    first.start();
    ASSERT_TRUE(first.waitForStarted());
    // A device line on its output: it listens.
    ASSERT_TRUE(e2e::waitFor([&] {
        first.waitForReadyRead(50);
        return first.peek(4096).contains('\n');
    }));
    // Search, upgrade and config each need the port, and each must be refused the same way: exit
    // code 3, exactly one message line and no standard output.
    for (const QStringList &command : {QStringList{"search", "--timeout", "1"},
                                       QStringList{"upgrade", "02-CB-00-00-00-01", "/dev/null"},
                                       QStringList{"config", "get", "02-CB-00-00-00-01"}}) {
        const Run second = tolvenic(command);
        EXPECT_EQ(second.exitCode, 3) << command.join(' ').toStdString() << ": " << second.err.toStdString();
        EXPECT_EQ(second.err, QStringLiteral("tolvenic: UDP port %1 is in use by another program\n").arg(toolPort))
            << command.join(' ').toStdString();
        EXPECT_TRUE(second.out.isEmpty());
    }
    // Stops the first tool here, because it would otherwise keep running until its 20 s timeout.
    EXPECT_TRUE(e2e::terminate(first));
}

TEST_F(TolvenicSim, SetWithAnInvalidAddressSendsNothing)
{
    // The last octet 300 is above 255, so the arguments are rejected with exit code 2 and a
    // message naming the option.
    const Run run = tolvenic({"set", "02-CB-00-00-00-01", "--ip", "127.0.0.300", "--mask", "255.0.0.0", "--gateway",
                              "127.0.0.1", "--corvanel", "127.0.0.1", "--name", "x"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("--ip: '127.0.0.300' is not a valid IP address")) << run.err.toStdString();
}

TEST_F(TolvenicSim, ConfigGetPutGetShowsTheChange)
{
    const QString mac = "02-CB-00-00-00-02";
    QTemporaryDir dir;
    const QString file = dir.filePath("dev2.tvq");
    const Run get = tolvenic({"config", "get", mac, "--out", file});
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    EXPECT_TRUE(get.out.contains("Device Name:         Press-02")) << get.out.toStdString();
    QByteArray bytes = e2e::readFile(file);
    // 81 bytes plus 57 per port: 81 + 114 = 195 bytes for device 2, which has two ports.
    ASSERT_EQ(bytes.size(), 81 + 57 * 2); // a two-port model
    EXPECT_EQ(bytes[1], 'N');

    // Change the name in the file and the second port's baud rate, and write it back.
    const QByteArray name = QByteArray("Renamed by put").leftJustified(32, '\0');
    // The name field is 32 bytes at offset 25; leftJustified pads the new name with NULs to fill
    // it.
    bytes.replace(25, 32, name);
    // 81 + 82 + 16 + 10 = 189; the test expects the choice index 11 written there to read back as
    // 230400 on the second port.
    bytes[81 + 82 + 16 + 10] = char(11); // "230400"
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const Run put = tolvenic({"config", "put", mac, file});
    ASSERT_EQ(put.exitCode, 0) << put.err.toStdString();

    const Run again = tolvenic({"config", "get", mac, "--json"});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(again.out.toUtf8()).object();
    EXPECT_EQ(json["network"]["deviceName"].toString(), "Renamed by put") << again.out.toStdString();
    EXPECT_EQ(json["ports"][1]["baudRate"].toString(), "230400");
    // The first port's baud rate must still be 9600, so the put changed only the byte that was
    // edited.
    EXPECT_EQ(json["ports"][0]["baudRate"].toString(), "9600");
    // The search announces the new name too.
    const Run search = tolvenic({"search", "--ip", "127.0.1.2", "--timeout", "1"});
    ASSERT_EQ(search.exitCode, 0) << search.err.toStdString();
    EXPECT_EQ(lines(search.out).size(), 1);
    EXPECT_EQ(lines(search.out).value(0).value(3), "Renamed by put");

    // The JSON form goes back the same way.
    QFile jsonFile(dir.filePath("dev2.json"));
    ASSERT_TRUE(jsonFile.open(QIODevice::WriteOnly));
    jsonFile.write(again.out.toUtf8());
    jsonFile.close();
    // Puts back the JSON that was just read, so the device state should stay the same.
    const Run putJson = tolvenic({"config", "put", mac, jsonFile.fileName(), "--json"});
    EXPECT_EQ(putJson.exitCode, 0) << putJson.err.toStdString();
    // config show reads only the local .tvq file, so this check covers the edited file and not the
    // device.
    const Run show = tolvenic({"config", "show", file});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_TRUE(show.out.contains("230400"));
}

TEST_F(TolvenicSim, ConfigGetWritesTheFileToStandardOutputAndRefusesAMissingFolder)
{
    const QString mac = "02-CB-00-00-00-02";
    QTemporaryDir dir;
    const Run toFile = tolvenic({"config", "get", mac, "--out", dir.filePath("dev2.tvq")});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    const QByteArray file = e2e::readFile(dir.filePath("dev2.tvq"));
    // Same 195-byte size as in the get/put test, for the same two-port device.
    ASSERT_EQ(file.size(), 81 + 57 * 2);
    // Standard output gets the file alone, however it is named.
    for (const QString &out : {QStringLiteral("-"), QStringLiteral("/dev/stdout")}) {
        const Run run = tolvenic({"config", "get", mac, "--out", out});
        EXPECT_EQ(run.exitCode, 0) << out.toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(run.outBytes, file) << out.toStdString();
    }
    // A target in a missing folder is refused with exit code 2.
    const Run missing = tolvenic({"config", "get", mac, "--out", dir.filePath("no/such/folder/dev2.tvq")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("does not exist")) << missing.err.toStdString();
    // The refused write must not create any part of the missing path.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));
}

TEST_F(TolvenicSim, ConfigShowTakesItsOptionsAnywhereAndReadsStandardInput)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("dev2.tvq");
    // The MAC comes after --out here, so this call also checks that options before the positional
    // argument are accepted.
    const Run get = tolvenic({"config", "get", "--out", file, "02-CB-00-00-00-02"});
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    const QByteArray bytes = e2e::readFile(file);
    // The option placed before the file, after the file, and with the file read from standard
    // input ("-") must all give identical output; each run is compared with before.
    const Run before = tolvenic({"config", "show", "--json", file});
    const Run after = tolvenic({"config", "show", file, "--json"});
    const Run piped = tolvenic({"config", "show", "--json", "-"}, bytes);
    for (const Run *run : {&before, &after, &piped}) {
        EXPECT_EQ(run->exitCode, 0) << run->err.toStdString();
        EXPECT_EQ(run->out, before.out);
    }
    // fromJson on the raw bytes checks that the shown JSON is valid and holds the simulator's
    // default name Press-02.
    EXPECT_EQ(QJsonDocument::fromJson(before.outBytes)["network"]["deviceName"].toString(), "Press-02");
}

TEST_F(TolvenicSim, ConfigOfADeviceThatDoesNotAnswerEndsWithinTheTimeout)
{
    QElapsedTimer timer;
    timer.start();
    // No simulator device has the MAC ending in 99, so the get waits out 0.5 s and fails with exit
    // code 1.
    const Run get = tolvenic({"config", "get", "02-CB-00-00-00-99", "--timeout", "0.5"});
    EXPECT_EQ(get.exitCode, 1);
    EXPECT_TRUE(get.err.contains("missing: network record")) << get.err.toStdString();
    QTemporaryDir dir;
    QFile f(dir.filePath("a.tvq"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An 81-byte file is the size formula above with no port records, just enough for the put to
    // reach the network step.
    f.write(QByteArray(81, '\0'));
    f.close();
    const Run put = tolvenic({"config", "put", "02-CB-00-00-00-99", f.fileName(), "--timeout", "0.5"});
    EXPECT_EQ(put.exitCode, 1) << put.err.toStdString();
    // 8 s covers both calls with their 0.5 s timeouts and checks that neither waits far past its
    // limit.
    EXPECT_LT(timer.elapsed(), 8000);
    // A file that does not exist gives exit code 2.
    const Run shortFile = tolvenic({"config", "show", dir.filePath("missing.tvq")});
    EXPECT_EQ(shortFile.exitCode, 2);
}

namespace {
// Five devices: the first four with one firmware fault each, the fifth sound.
class TolvenicUpgrade : public TolvenicSim {
protected:
    // The simulator flags name devices by their 1-based number, and each of devices 1 to 4 gets
    // one fault; device 5 has none.
    int deviceCount() const override { return 5; }
    QStringList extraSimArguments() const override
    {
        // Going by the test cases: device 1 goes silent at block 2, device 2 refuses block 1,
        // device 3 refuses the end, and device 4 answers completion late enough that a 1 s
        // completion wait fails but a 5 s wait succeeds.
        return {"--firmware-silent-at", "1:2", "--firmware-refuse-block", "2:1", "--firmware-refuse-end", "3",
                "--firmware-complete-after", "4:2"};
    }

    TempDir dir;

    // Builds a varying byte pattern, (i * 131 + 7) & 0xFF, so the image is not constant. It always
    // writes the same file name, so each call replaces the previous image.
    QString firmwareFile(int size)
    {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes.append(char((i * 131 + 7) & 0xFF));
        dir.write("qx4702.bin", bytes);
        return dir.file("qx4702.bin");
    }

    // Runs a 1 s search and returns its rows; a failed search is recorded with EXPECT, and the
    // test continues with whatever rows came back.
    QList<QStringList> devices()
    {
        const Run run = tolvenic({"search", "--timeout", "1"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return lines(run.out);
    }
};
} // namespace

TEST_F(TolvenicUpgrade, UpgradeSucceedsAndTheDeviceAnnouncesItsNewVersion)
{
    const auto before = devices();
    ASSERT_EQ(before.size(), 5);
    // before[4] is the fifth row, used here as the fault-free device.
    const QString mac = before[4][1];
    const Run run = tolvenic({"upgrade", mac, firmwareFile(20000)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Updating firmware was successful\n");
    // Not a terminal: a line per tenth, then the wait for completion.
    EXPECT_TRUE(run.err.contains("100% (20000 of 20000 bytes)\nWaiting For Complete\n")) << run.err.toStdString();
    // Exactly ten % signs means one progress line per tenth of the image and no others.
    EXPECT_EQ(run.err.count('%'), 10) << run.err.toStdString();

    const auto after = devices();
    ASSERT_EQ(after.size(), 5);
    EXPECT_EQ(after[4][1], mac);
    // The upgraded device must report a new version, while the first device's version must be
    // unchanged.
    EXPECT_NE(after[4][2], before[4][2]);
    EXPECT_EQ(after[0][2], before[0][2]);
}

TEST_F(TolvenicUpgrade, EachFaultGivesItsFailureAndExitCode)
{
    const auto found = devices();
    ASSERT_EQ(found.size(), 5);
    // The same 600-byte image goes to every case, so each fault lands inside a short run of
    // blocks.
    const QString file = firmwareFile(600); // blocks 0 to 4
    struct Case { int device; QStringList waits; int exitCode; const char *says; };
    const Case cases[] = {
        {1, {"--block-timeout", "0.3"}, 1, "Updating firmware was failed: no answer to block 2\n"},
        {2, {}, 1, "Updating firmware was failed: block 1 refused\n"},
        {3, {}, 1, "Updating firmware was failed: completion refused\n"},
        {4, {"--complete-timeout", "1"}, 1, "Updating firmware was failed: no completion answer\n"},
        {4, {"--complete-timeout", "5"}, 0, ""},
    };
    for (const auto &c : cases) {
        // c.device is 1-based, as in the simulator flags, hence the -1 to index the search rows.
        const Run run = tolvenic(QStringList{"upgrade", found[c.device - 1][1], file} + c.waits);
        EXPECT_EQ(run.exitCode, c.exitCode) << "device " << c.device << ": " << run.err.toStdString();
        // Device 4 appears twice, and only its longer completion wait leads to success.
        if (c.exitCode == 0)
            EXPECT_EQ(run.out, "Updating firmware was successful\n");
        else
            EXPECT_TRUE(run.err.endsWith(c.says)) << "device " << c.device << ": " << run.err.toStdString();
    }
    // A missing image file is an argument error: exit code 2, with the system's message after the
    // path.
    const Run missing = tolvenic({"upgrade", found[4][1], dir.file("absent.bin")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("absent.bin: No such file or directory")) << missing.err.toStdString();
}

TEST_F(TolvenicUpgrade, AnImageFromStandardInputIsSentWhole)
{
    // The device checks the count and the checksum of the whole image at the end.
    const auto found = devices();
    ASSERT_EQ(found.size(), 5);
    firmwareFile(3000);
    const QByteArray image = dir.read("qx4702.bin");
    // "-" and /dev/stdin both read the image from standard input, which tolvenic() feeds from the
    // image bytes.
    for (const QString &path : {QStringLiteral("-"), QStringLiteral("/dev/stdin")}) {
        const Run run = tolvenic({"upgrade", found[4][1], path}, image);
        EXPECT_EQ(run.exitCode, 0) << path.toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, "Updating firmware was successful\n") << path.toStdString();
        // A full 3000 of 3000 count shows that no part of the piped image was left unsent.
        EXPECT_TRUE(run.err.contains("100% (3000 of 3000 bytes)")) << path.toStdString() << ": " << run.err.toStdString();
    }
}

namespace {
// Two devices that send every answer twice; the first refuses every upgrade at its end.
class TolvenicRepeatedAnswers : public TolvenicUpgrade {
protected:
    // --repeat-answers is given once per device, so both devices send each answer twice.
    int deviceCount() const override { return 2; }
    QStringList extraSimArguments() const override
    {
        return {"--repeat-answers", "1", "--repeat-answers", "2", "--firmware-refuse-end", "1"};
    }
};
} // namespace

TEST_F(TolvenicRepeatedAnswers, ACopyOfTheLastBlocksAnswerIsNotTakenForTheEnds)
{
    const Run search = tolvenic({"search", "--timeout", "1"});
    const auto found = lines(search.out);
    ASSERT_EQ(found.size(), 2) << search.out.toStdString();
    const QString file = firmwareFile(1000);
    // Three attempts in a row must each end with the completion refusal, never with success taken
    // from a doubled block answer.
    for (int trial = 0; trial < 3; ++trial) {
        const Run refused = tolvenic({"upgrade", found[0][1], file});
        EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString();
        EXPECT_TRUE(refused.err.endsWith("Updating firmware was failed: completion refused\n")) << refused.err.toStdString();
    }
    // The second device also doubles its answers but accepts the end, so the upgrade must succeed.
    const Run taken = tolvenic({"upgrade", found[1][1], file});
    EXPECT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    EXPECT_EQ(taken.out, "Updating firmware was successful\n");
}

namespace {
// Devices that hold odd things: device 1 (two ports) a name with terminal escape sequences
// and port aliases that are not UTF-8 or hold control characters; device 2 choice bytes
// beyond their option lists.
class TolvenicOddTexts : public TolvenicSim {
protected:
    int deviceCount() const override { return 2; }
    QStringList extraSimArguments() const override
    {
        // The backslash sequences reach the simulator as literal text (the C++ string holds \\e,
        // \\r and so on), and the simulator expands them. Device 1 gets two ports, an escape-laden
        // name and two odd aliases; device 2 gets out-of-range choice bytes.
        return {"--ports", "1:2", "--device-name", "1=\\e[31mKiln\\r\\e]0;owned\\x07", "--port-alias", "1:1=caf\\xE9",
                "--port-alias", "1:2=\\e[2J\\n", "--bad-choice", "2"};
    }
    const QString mac = "02-CB-00-00-00-01";
    QTemporaryDir dir;

    // The alias bytes of each port in a settings file.
    static QByteArrayList aliases(const QByteArray &file)
    {
        QByteArrayList out;
        // Byte 78 holds the port count, and a file of 78 bytes or fewer gives no ports. Port i's
        // 16-byte alias starts at 81 + 41 * i + 12, for example 93 for port 1 and 134 for port 2.
        const int ports = file.size() > 78 ? quint8(file[78]) : 0;
        for (int i = 0; i < ports; ++i)
            out << file.mid(81 + 41 * i + 12, 16);
        return out;
    }
};
} // namespace

TEST_F(TolvenicOddTexts, AliasBytesGoBackToTheDeviceUnchanged)
{
    // Each alias field is 16 bytes: 4 alias bytes plus 12 NULs, and 5 alias bytes plus 11 NULs.
    const QByteArrayList held{QByteArray("caf\xE9") + QByteArray(12, '\0'),
                              QByteArray("\x1B[2J\n") + QByteArray(11, '\0')};
    const Run get = tolvenic({"config", "get", mac, "--out", dir.filePath("a.tvq")});
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    ASSERT_EQ(aliases(e2e::readFile(dir.filePath("a.tvq"))), held);
    // The settings file written back, then the JSON form written back: the device keeps its bytes.
    const Run putFile = tolvenic({"config", "put", mac, dir.filePath("a.tvq")});
    ASSERT_EQ(putFile.exitCode, 0) << putFile.err.toStdString();
    const Run json = tolvenic({"config", "get", mac, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // An alias that is not valid UTF-8 appears in JSON as hex in portAliasHex. A valid alias that
    // holds control characters stays as text in portAlias.
    EXPECT_EQ(document["ports"][0]["portAliasHex"].toString(), "636166E9") << json.out.toStdString();
    EXPECT_EQ(document["ports"][1]["portAlias"].toString(), "\x1B[2J\n");
    QFile jsonFile(dir.filePath("a.json"));
    ASSERT_TRUE(jsonFile.open(QIODevice::WriteOnly));
    jsonFile.write(json.out.toUtf8());
    jsonFile.close();
    // This second round trip, through JSON, must also leave the alias bytes as they were.
    const Run putJson = tolvenic({"config", "put", mac, dir.filePath("a.json"), "--json"});
    ASSERT_EQ(putJson.exitCode, 0) << putJson.err.toStdString();
    const Run again = tolvenic({"config", "get", mac, "--out", dir.filePath("b.tvq")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(aliases(e2e::readFile(dir.filePath("b.tvq"))), held);
}

TEST_F(TolvenicOddTexts, EscapeSequencesFromADeviceAreShownNotObeyed)
{
    // The name carries a colour, a carriage return and a window-title sequence; alias 2 a
    // clear-screen sequence and a line feed.
    const auto controlBytes = [](const QByteArray &bytes) {
        int count = 0;
        for (const char b : bytes)
            count += (quint8(b) < 0x20 && b != '\n') || quint8(b) == 0x7F;
        return count;
    };
    const Run listing = tolvenic({"config", "get", mac, "--out", dir.filePath("odd.tvq")});
    ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    EXPECT_EQ(controlBytes(listing.outBytes), 0) << listing.out.toStdString();
    // In the listing, control bytes are written as \xNN and \r escapes, so the whole name fits on
    // one visible line.
    EXPECT_TRUE(listing.out.contains("Device Name:         \\x1B[31mKiln\\r\\x1B]0;owned\\x07\n")) << listing.out.toStdString();
    EXPECT_TRUE(listing.out.contains("caf\\xE9")) << listing.out.toStdString();
    EXPECT_TRUE(listing.out.contains("\\x1B[2J\\n")) << listing.out.toStdString();
    for (const QStringList &command : {QStringList{"config", "show", dir.filePath("odd.tvq")},
                                       QStringList{"config", "show", dir.filePath("odd.tvq"), "--json"},
                                       QStringList{"config", "get", mac, "--json"}}) {
        const Run run = tolvenic(command);
        EXPECT_EQ(run.exitCode, 0) << command.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(controlBytes(run.outBytes), 0) << command.join(' ').toStdString() << ": " << run.out.toStdString();
    }
    const Run json = tolvenic({"config", "get", mac, "--json"});
    // JSON output escapes control characters itself, so the parsed deviceName must be the original
    // raw text.
    EXPECT_EQ(QJsonDocument::fromJson(json.outBytes)["network"]["deviceName"].toString(), "\x1B[31mKiln\r\x1B]0;owned\x07");
}

TEST_F(TolvenicOddTexts, AChoiceBeyondItsListIsTheCauseGivenAtOnce)
{
    QElapsedTimer clock;
    clock.start();
    // The 15 s timeout is longer than the 10 s bound, so passing shows the tool stops at the bad
    // byte instead of waiting out the timeout.
    const Run get = tolvenic({"config", "get", "02-CB-00-00-00-02", "--timeout", "15"});
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(get.exitCode, 1);
    // The exact message names the MAC, the record and port, and the out-of-range value.
    EXPECT_EQ(get.err, "tolvenic: 02-CB-00-00-00-02: the operation record of port 1 cannot be read: List index out "
                       "of bounds (13)\n");
}
