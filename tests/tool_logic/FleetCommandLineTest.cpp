/*
 * Checks that ToolCommandLine::parse turns argument lists into search and fleet commands with the
 * expected values and defaults, and that run refuses a fleet command whose device list or payload
 * file cannot be used. Each case parses first and asserts the kind, streaming the parse error so
 * that a wrong kind shows why. The last test then calls run with in-memory streams and checks the
 * returned status, the error text and that nothing went to the output stream.
 */
#include "tool/logic/ToolCommandLine.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QTextStream>

using Kind = ToolCommandLine::Kind;

TEST(FleetCommandLine, SweepOptions)
{
    // A /22 spans 1024 addresses, and the sweep holds two fewer, 1022. --timeout is read in
    // seconds, so 0.5 becomes 500 ms.
    auto command = ToolCommandLine::parse({"search", "--range", "10.1.0.0/22", "--rate", "50", "--timeout", "0.5"});
    ASSERT_EQ(command.kind, Kind::Search) << command.error.toStdString();
    // One --range gives one entry in sweep.
    ASSERT_EQ(command.sweep.size(), 1);
    EXPECT_EQ(command.sweep[0].size(), 1022u);
    EXPECT_EQ(command.sweepRate, 50.0);
    EXPECT_EQ(command.timeoutMs, 500);

    // Defaults: 200 a second, and 2 s after the last request.
    command = ToolCommandLine::parse({"search", "--range=10.1.0.10-80"});
    ASSERT_EQ(command.kind, Kind::Search) << command.error.toStdString();
    EXPECT_EQ(command.sweepRate, 200.0);
    EXPECT_EQ(command.timeoutMs, ToolCommandLine::SweepTimeoutMs);

    // More than a /16 with --force.
    command = ToolCommandLine::parse({"search", "--range", "10.0.0.0/15", "--force"});
    ASSERT_EQ(command.kind, Kind::Search) << command.error.toStdString();

    // The hosts file adds one entry per line, whether a single address or a range, and --range
    // adds one more, so there are three in all.
    TempDir dir;
    dir.write("hosts.txt", "10.2.0.1\n10.3.0.0/30\n");
    command = ToolCommandLine::parse({"search", "--hosts", dir.file("hosts.txt"), "--range", "10.1.0.1"});
    ASSERT_EQ(command.kind, Kind::Search) << command.error.toStdString();
    EXPECT_EQ(command.sweep.size(), 3);
}

TEST(FleetCommandLine, FleetOptionsAndTheirDefaults)
{
    // Only the work, the list and the payload are given here, so every other fleet field keeps its
    // default.
    auto command = ToolCommandLine::parse({"upgrade", "--devices", "list.txt", "fw.bin"});
    ASSERT_EQ(command.kind, Kind::Fleet) << command.error.toStdString();
    const FleetCommand &f = command.fleet;
    EXPECT_EQ(f.work, FleetCommand::Work::Upgrade);
    EXPECT_EQ(f.devicesFile, "list.txt");
    EXPECT_EQ(f.payloadFile, "fw.bin");
    EXPECT_EQ(f.plan.text(), "1,5,25%");
    EXPECT_EQ(f.parallel, 8);
    EXPECT_EQ(f.maxFailPercent, 0);
    EXPECT_EQ(f.format, FleetReport::Format::Table);

    // Global options such as --port may come before the subcommand, and --devices also takes the
    // --name=value form.
    command = ToolCommandLine::parse({"--port", "3000", "config", "put", "settings.tvq", "--devices=list.txt",
                                      "--batches", "2,50%", "--parallel", "3", "--max-fail-percent", "10", "--csv",
                                      "--timeout", "2"});
    ASSERT_EQ(command.kind, Kind::Fleet) << command.error.toStdString();
    EXPECT_EQ(command.fleet.work, FleetCommand::Work::Configure);
    EXPECT_EQ(command.fleet.payloadFile, "settings.tvq");
    // Plan "2,50%" for 10 devices: 2 come first, then 50 % of 10 gives 5, and the last batch takes
    // the remaining 3.
    EXPECT_EQ(command.fleet.plan.sizes(10), (QList<int>{2, 5, 3}));
    EXPECT_EQ(command.fleet.parallel, 3);
    EXPECT_EQ(command.fleet.maxFailPercent, 10);
    EXPECT_EQ(command.fleet.format, FleetReport::Format::Csv);
    // --timeout 2 is read as seconds, giving 2000 ms.
    EXPECT_EQ(command.fleet.timeoutMs, 2000);
    EXPECT_EQ(command.network.port, 3000);

    // One device without --devices is the single-device command, as before.
    EXPECT_EQ(ToolCommandLine::parse({"upgrade", "00-1A-2B-3C-4D-5E", "fw.bin"}).kind, Kind::Upgrade);
    EXPECT_EQ(ToolCommandLine::parse({"config", "put", "00-1A-2B-3C-4D-5E", "s.tvq"}).kind, Kind::Config);
}

TEST(FleetCommandLine, BadFilesEndWithStatusTwoBeforeAnythingIsSent)
{
    TempDir dir;
    dir.write("list.txt", "00-1A-2B-3C-4D-5E 127.0.0.9\nnot-a-mac\n");
    dir.write("good.txt", "00-1A-2B-3C-4D-5E 127.0.0.9\n");
    // This 40-byte file is the payload of the "short settings" case.
    dir.write("settings.tvq", QByteArray(40, '\x02'));
    struct Case {
        const char *what;
        QStringList arguments;
        const char *errorContains;
    };
    // Every case parses to a Fleet command, because the fault lies only in a file that run opens.
    // Its error must name that file, and for the device list also the line.
    const Case cases[] = {
        {"bad list", {"upgrade", "--devices", dir.file("list.txt"), dir.file("good.txt")}, "list.txt line 2"},
        {"missing list", {"upgrade", "--devices", dir.file("none.txt"), dir.file("good.txt")}, "none.txt"},
        {"missing firmware", {"upgrade", "--devices", dir.file("good.txt"), dir.file("none.bin")}, "none.bin"},
        {"short settings", {"config", "put", "--devices", dir.file("good.txt"), dir.file("settings.tvq")}, "settings.tvq"},
        {"bad JSON", {"config", "put", "--devices", dir.file("good.txt"), dir.file("list.txt")}, "list.txt"},
    };
    for (const Case &c : cases) {
        // The port is a loopback one, but nothing gets that far.
        const auto command = ToolCommandLine::parse(QStringList{"--bind", "127.0.0.1", "--port", "9"} + c.arguments);
        ASSERT_EQ(command.kind, Kind::Fleet) << c.what << ": " << command.error.toStdString();
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        // run must return BadArguments and write only to the error stream.
        EXPECT_EQ(ToolCommandLine::run(command, outStream, errStream), ToolCommandLine::BadArguments) << c.what;
        // QTextStream buffers its text, so it is flushed to make err complete before it is
        // searched.
        errStream.flush();
        EXPECT_TRUE(err.contains(c.errorContains)) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << c.what;
    }
}
