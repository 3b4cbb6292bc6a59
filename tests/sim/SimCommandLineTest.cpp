/*
 * Checks that SimCommandLine turns an argument list into FleetOptions: the defaults, every option
 * with its value syntax, names and port aliases with backslash escapes, firmware faults and slow
 * answers. Each bad value must make parse fail with an error that names the problem. Devices are
 * picked by number, by MAC or, for slow answers, by address, and values given in seconds are
 * stored as milliseconds.
 */
#include "sim/logic/SimCommandLine.h"

#include <gtest/gtest.h>

namespace {
// Puts a program name first, as a real argument list has, and returns the parser so a test can
// read its options or its error.
SimCommandLine parsed(QStringList arguments, bool *ok)
{
    arguments.prepend("calderbeam-sim");
    SimCommandLine commandLine;
    *ok = commandLine.parse(arguments);
    return commandLine;
}
} // namespace

TEST(SimCommandLine, DefaultsServeEightDevicesTowardsPort4000)
{
    bool ok = false;
    const SimCommandLine c = parsed({}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(c.options().deviceCount, 8);
    EXPECT_EQ(c.options().monitorAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(c.options().monitorPort, 4000);
    EXPECT_FALSE(c.options().sameAddress);
    EXPECT_FALSE(c.options().verbose);
}

TEST(SimCommandLine, ReadsEveryOption)
{
    bool ok = false;
    // Values ending in seconds are split at the last colon, so 02:CB:00:00:00:04:1.5 names that
    // MAC and 1.5 s, stored as 1500 ms. Likewise --reboot-seconds 2.5 becomes 2500 ms.
    const SimCommandLine c = parsed({"--devices", "200", "--monitor", "127.0.0.9:5001", "--same-address",
                                     "--report-interval", "500", "--info-interval", "0", "--scope-interval", "100", "--scope-rate", "2000",
                                     "--reboot-seconds", "2.5", "--silent-after", "3:10", "--silent-after",
                                     "02:CB:00:00:00:04:1.5", "--restart-after", "5:20", "--drop", "0.25", "--drop",
                                     "2:1", "--ports", "3:0", "--bad-choice", "4", "--repeat-answers", "5", "--seed", "42", "--verbose",
                                     "--counter-start", "4294967000", "--counter-rate", "125000"},
                                    &ok);
    ASSERT_TRUE(ok) << c.error().toStdString();
    const FleetOptions &o = c.options();
    EXPECT_EQ(o.deviceCount, 200);
    EXPECT_EQ(o.monitorAddress, QHostAddress("127.0.0.9"));
    EXPECT_EQ(o.monitorPort, 5001);
    EXPECT_TRUE(o.sameAddress);
    EXPECT_EQ(o.reportIntervalMs, 500);
    EXPECT_EQ(o.infoIntervalMs, 0);
    EXPECT_EQ(o.scopeIntervalMs, 100);
    EXPECT_EQ(o.scopeRate, 2000);
    EXPECT_EQ(o.rebootMs, 2500);
    ASSERT_EQ(o.silentAfter.size(), 2u);
    EXPECT_EQ(o.silentAfter[0].device, "3");
    EXPECT_EQ(o.silentAfter[0].afterMs, 10000);
    EXPECT_EQ(o.silentAfter[1].device, "02:CB:00:00:00:04");
    EXPECT_EQ(o.silentAfter[1].afterMs, 1500);
    ASSERT_EQ(o.restartAfter.size(), 1u);
    EXPECT_EQ(o.restartAfter[0].afterMs, 20000);
    ASSERT_EQ(o.drops.size(), 2u);
    // A drop share given without a device leaves the device empty.
    EXPECT_TRUE(o.drops[0].device.isEmpty());
    EXPECT_DOUBLE_EQ(o.drops[0].share, 0.25);
    EXPECT_EQ(o.drops[1].device, "2");
    EXPECT_DOUBLE_EQ(o.drops[1].share, 1.0);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_TRUE(o.verbose);
    // --ports 3:0 is accepted, so a device may have no ports at all.
    ASSERT_EQ(o.portCounts.size(), 1u);
    EXPECT_EQ(o.portCounts[0].device, "3");
    EXPECT_EQ(o.portCounts[0].ports, 0);
    EXPECT_EQ(o.badChoices, std::vector<QString>{"4"});
    EXPECT_EQ(o.counterStart, 4294967000u);
    EXPECT_EQ(o.counterRate, 125000u);
    EXPECT_EQ(o.repeatedAnswers, std::vector<QString>{"5"});
}

TEST(SimCommandLine, LocalhostMeans127001)
{
    bool ok = false;
    // The host name localhost is accepted for the monitor, while other host names are refused
    // below.
    const SimCommandLine c = parsed({"--monitor", "localhost:4100"}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(c.options().monitorAddress, QHostAddress(QHostAddress::LocalHost));
}

TEST(SimCommandLine, ToolPortZeroLetsTheSystemChoose)
{
    bool ok = false;
    const SimCommandLine c = parsed({"--tool-port", "0"}, &ok);
    ASSERT_TRUE(ok) << c.error().toStdString();
    EXPECT_EQ(c.options().toolPort, 0);
}

TEST(SimCommandLine, RefusesBadValuesWithAClearMessage)
{
    struct Case {
        const char *name;
        QStringList arguments;
        const char *errorPart;
    };
    // Each case must make parse fail and leave an error containing errorPart. The monitor must
    // stay on loopback with a nonzero port, a name may hold at most 32 bytes and an alias at most
    // 16.
    const Case cases[] = {
        {"monitor on another network", {"--monitor", "10.0.0.5:4000"}, "only to loopback"},
        {"broadcast monitor", {"--monitor", "255.255.255.255:4000"}, "only to loopback"},
        {"monitor by host name", {"--monitor", "example.org:4000"}, "not an IPv4 address"},
        {"monitor without port", {"--monitor", "127.0.0.1"}, "HOST:PORT"},
        {"monitor port 0", {"--monitor", "127.0.0.1:0"}, "HOST:PORT"},
        {"no devices", {"--devices", "0"}, "1 to 200"},
        {"too many devices", {"--devices", "201"}, "1 to 200"},
        {"drop above one", {"--drop", "1.5"}, "between 0 and 1"},
        {"drop per device above one", {"--drop", "2:7"}, "between 0 and 1"},
        {"silent-after without seconds", {"--silent-after", "3"}, "DEVICE:SECONDS"},
        {"restart-after with negative seconds", {"--restart-after", "3:-1"}, "DEVICE:SECONDS"},
        {"tiny report interval", {"--report-interval", "1"}, "--report-interval"},
        {"ports above sixteen", {"--ports", "1:17"}, "0 to 16"},
        {"ports without a device", {"--ports", "4"}, "DEVICE:N"},
        {"counter start beyond 32 bits", {"--counter-start", "4294967296"}, "0 to 4294967295"},
        {"negative counter start", {"--counter-start", "-1"}, "0 to 4294967295"},
        {"counter rate not a number", {"--counter-rate", "fast"}, "--counter-rate"},
        {"name without a device", {"--device-name", "Kiln"}, "DEVICE=TEXT"},
        {"name with a broken escape", {"--device-name", "1=a\\x4"}, "DEVICE=TEXT"},
        {"name longer than its field", {"--device-name", "1=" + QString(33, 'n')}, "at most 32 bytes"},
        {"alias without a port", {"--port-alias", "1=x"}, "DEVICE:PORT=TEXT"},
        {"alias of port 17", {"--port-alias", "1:17=x"}, "DEVICE:PORT=TEXT"},
        {"alias with an unknown escape", {"--port-alias", "1:1=\\q"}, "DEVICE:PORT=TEXT"},
        {"alias longer than its field", {"--port-alias", "1:1=\\xE9" + QString(16, 'a')}, "at most 16 bytes"},
        {"unknown option", {"--fast"}, "fast"},
        {"stray argument", {"extra"}, "unexpected argument"},
        {"tool port above 65535", {"--tool-port", "65536"}, "0 to 65535"},
        {"negative tool port", {"--tool-port", "-1"}, "0 to 65535"},
    };
    for (const Case &c : cases) {
        bool ok = true;
        const SimCommandLine commandLine = parsed(c.arguments, &ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(commandLine.error().contains(c.errorPart)) << c.name << ": " << commandLine.error().toStdString();
    }
}

TEST(SimCommandLine, ReadsNamesAndAliasesWithTheirEscapes)
{
    bool ok = false;
    // The name keeps everything after the first =, including a later =. An escaped backslash
    // becomes one backslash, \e becomes ESC (0x1B), and \xE9 stays a single byte rather than
    // UTF-8.
    const SimCommandLine c = parsed({"--device-name", "2=\\e[31mKiln\\r\\\\=", "--port-alias",
                                     "02:CB:00:00:00:01:2=caf\\xE9", "--port-alias", "3:16=\\t\\n"},
                                    &ok);
    ASSERT_TRUE(ok) << c.error().toStdString();
    const auto &names = c.options().names;
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].device, "2");
    EXPECT_EQ(names[0].bytes, "\x1B[31mKiln\r\\=");
    const auto &aliases = c.options().aliases;
    ASSERT_EQ(aliases.size(), 2u);
    EXPECT_EQ(aliases[0].device, "02:CB:00:00:00:01");
    EXPECT_EQ(aliases[0].port, 2);
    EXPECT_EQ(aliases[0].bytes, "caf\xE9");
    // An alias may name port 16, the top of the range, while port 17 is refused.
    EXPECT_EQ(aliases[1].port, 16);
    EXPECT_EQ(aliases[1].bytes, "\t\n");
}

TEST(SimCommandLine, ReadsTheFirmwareFaults)
{
    bool ok = false;
    // --firmware-refuse-end takes no value. The values 5 and 0 are kept as given, while
    // complete-after reads seconds, so 2.5 becomes 2500.
    const SimCommandLine c = parsed({"--firmware-silent-at", "1:5", "--firmware-refuse-block", "02:CB:00:00:00:02:0",
                                     "--firmware-refuse-end", "3", "--firmware-complete-after", "4:2.5"},
                                    &ok);
    ASSERT_TRUE(ok) << c.error().toStdString();
    using Kind = FleetOptions::FirmwareFault::Kind;
    const auto &f = c.options().firmwareFaults;
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].device, "1");
    EXPECT_EQ(f[0].kind, Kind::SilentAtBlock);
    EXPECT_EQ(f[0].value, 5);
    EXPECT_EQ(f[1].device, "02:CB:00:00:00:02");
    EXPECT_EQ(f[1].kind, Kind::RefuseBlock);
    EXPECT_EQ(f[1].value, 0);
    EXPECT_EQ(f[2].device, "3");
    EXPECT_EQ(f[2].kind, Kind::RefuseEnd);
    EXPECT_EQ(f[3].kind, Kind::CompleteAfter);
    EXPECT_EQ(f[3].value, 2500);

    // Each of these lacks its value, or gives one that is not a number or is below zero, and must
    // fail.
    for (const QStringList &bad : {QStringList{"--firmware-silent-at", "1"}, QStringList{"--firmware-refuse-block", "1:x"},
                                   QStringList{"--firmware-refuse-block", "1:-2"},
                                   QStringList{"--firmware-complete-after", "1:soon"}}) {
        parsed(bad, &ok);
        EXPECT_FALSE(ok) << bad.join(' ').toStdString();
    }
}

TEST(SimCommandLine, ReadsSlowAnswers)
{
    bool ok = false;
    // A device may be named by its address, and a bare value such as "1" leaves the device empty,
    // applying to every device.
    const SimCommandLine c =
        parsed({"--slow-answers", "127.0.1.4:250", "--slow-answers", "2:0", "--slow-answers", "1"}, &ok);
    ASSERT_TRUE(ok) << c.error().toStdString();
    const auto &slow = c.options().slowAnswers;
    ASSERT_EQ(slow.size(), 3u);
    EXPECT_EQ(slow[0].device, "127.0.1.4");
    EXPECT_EQ(slow[0].afterMs, 250);
    EXPECT_EQ(slow[1].device, "2");
    EXPECT_EQ(slow[2].device, ""); // every device: a slow link
    EXPECT_EQ(slow[2].afterMs, 1);
    // A negative or non-numeric delay, a bare word and 600001 ms are each refused.
    for (const char *bad : {"-1", "4:-1", "4:soon", "4:600001", "slow"}) {
        parsed({"--slow-answers", bad}, &ok);
        EXPECT_FALSE(ok) << bad;
    }
}
