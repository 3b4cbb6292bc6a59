/*
 * Tests ToolCommandLine in two steps: parse turns an argument list into a Command, and run carries
 * it out against two text streams and returns an exit code. The Command carries a kind, network
 * options, values for each command and an error text. Parsing cases check the defaults, both
 * option forms ("--bind value" and "--bind=value"), how MAC addresses are normalised, and that
 * each refused argument list gives Kind::Invalid. For those, run must print only the error, to the
 * error stream, and return BadArguments. The sending cases replace the parsed network options with
 * a FakeDevice's, so run talks to a local fake over loopback. They check the datagram sent, a name
 * too long to send, and timeouts kept as wall-clock deadlines.
 */
#include "tool/logic/ToolCommandLine.h"
#include "tests/support/TempDir.h"
#include "tool/protocol/SettingsFile.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/protocol/SetAddressMessage.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextStream>

using Kind = ToolCommandLine::Kind;

// Network options given before any command, or with no command at all, are still parsed; with no
// command the kind is Window.
TEST(ToolCommandLine, NoCommandOpensTheWindowWithTheNetworkOptions)
{
    const auto command = ToolCommandLine::parse({"--broadcast", "127.0.0.9", "--bind=127.0.0.1", "--port", "4057"});
    EXPECT_EQ(command.kind, Kind::Window);
    EXPECT_EQ(command.network.broadcast, QHostAddress("127.0.0.9"));
    EXPECT_EQ(command.network.bind, QHostAddress("127.0.0.1"));
    EXPECT_EQ(command.network.port, 4057);
}

TEST(ToolCommandLine, Defaults)
{
    // With nothing but the command name, search broadcasts to the limited broadcast address from
    // any IPv4 address on port 2057 and waits 10000 ms. It has no single address to ask.
    const auto command = ToolCommandLine::parse({"search"});
    EXPECT_EQ(command.kind, Kind::Search);
    EXPECT_EQ(command.network.broadcast, QHostAddress(QHostAddress::Broadcast));
    EXPECT_EQ(command.network.bind, QHostAddress(QHostAddress::AnyIPv4));
    EXPECT_EQ(command.network.port, 2057);
    EXPECT_EQ(command.timeoutMs, 10000);
    EXPECT_FALSE(command.searchAddress.has_value());
}

TEST(ToolCommandLine, SearchOptions)
{
    // --timeout is read as seconds with a fraction, so "0.5" becomes 500 ms; --port after the
    // command still sets the network port.
    const auto command = ToolCommandLine::parse({"search", "--ip", "127.0.0.2", "--timeout", "0.5", "--port", "3000"});
    ASSERT_EQ(command.kind, Kind::Search) << command.error.toStdString();
    EXPECT_EQ(command.searchAddress, QHostAddress("127.0.0.2"));
    EXPECT_EQ(command.timeoutMs, 500);
    EXPECT_EQ(command.network.port, 3000);
}

TEST(ToolCommandLine, SetBuildsTheMessageFromItsOptions)
{
    // The MAC is given with colons and in lower case and comes out as "00-1A-2B-3C-4D-5E". The
    // options are given in a different order from the fields of SetAddressMessage, which are MAC,
    // IP, gateway, mask, Corvanel IP and name.
    const auto command = ToolCommandLine::parse({"set", "00:1a:2b:3c:4d:5e", "--ip", "10.0.0.5", "--mask",
                                                 "255.255.255.0", "--gateway", "10.0.0.1", "--corvanel", "10.0.0.2",
                                                 "--name", "Dock 7"});
    ASSERT_EQ(command.kind, Kind::Set) << command.error.toStdString();
    EXPECT_EQ(command.setAddress,
              (SetAddressMessage{"00-1A-2B-3C-4D-5E", "10.0.0.5", "10.0.0.1", "255.255.255.0", "10.0.0.2", "Dock 7"}));
}

TEST(ToolCommandLine, BadArgumentsAreRefusedWithAClearMessage)
{
    // A valid set command that the cases below spoil one value at a time. replaceInStrings
    // replaces substrings in every element, so each replaced text occurs in only one element here.
    // mid(0, size - 2) drops the trailing "--name x".
    const QStringList set{"set", "00-1A-2B-3C-4D-5E", "--ip", "10.0.0.5", "--mask", "255.255.255.0",
                          "--gateway", "10.0.0.1", "--corvanel", "10.0.0.2", "--name", "x"};
    // what labels a failing case; errorContains must appear both in the parsed error and in what
    // run writes to the error stream.
    struct Case { const char *what; QStringList arguments; const char *errorContains; };
    // Timeouts must be finite and above zero, port 70000 is past the 16-bit range, a range wider
    // than /16 needs --force, and --parallel takes 1 to 256. The upgrade and config option sets
    // are kept apart, so each refuses the other's timeout option.
    const Case cases[] = {
        {"unknown command", {"scan"}, "unknown command 'scan'"},
        {"search by an invalid IP", {"search", "--ip", "10.0.0.256"}, "'10.0.0.256' is not a valid IP address"},
        {"timeout not a number", {"search", "--timeout", "soon"}, "--timeout"},
        {"timeout zero", {"search", "--timeout", "0"}, "--timeout"},
        {"timeout nan", {"search", "--timeout", "nan"}, "--timeout"},
        {"timeout inf", {"search", "--timeout", "inf"}, "--timeout"},
        {"timeout -inf", {"search", "--timeout", "-inf"}, "--timeout"},
        {"timeout negative", {"search", "--timeout", "-2"}, "--timeout"},
        {"missing value", {"search", "--ip"}, "--ip needs a value"},
        {"unknown option", {"search", "--verbose", "1"}, "unknown argument '--verbose'"},
        {"bad port", {"--port", "70000", "search"}, "--port"},
        {"bad broadcast", {"--broadcast", "everyone", "search"}, "--broadcast"},
        {"set without MAC", {"set", "--ip", "1.2.3.4"}, "MAC address of the device first"},
        {"set with a bad MAC", QStringList(set).replaceInStrings("00-1A-2B-3C-4D-5E", "00-1A-2B"), "not a MAC"},
        {"set with an invalid gateway", QStringList(set).replaceInStrings("10.0.0.1", "10.0.0"),
         "--gateway: '10.0.0' is not a valid IP address"},
        {"set with % in the Corvanel IP", QStringList(set).replaceInStrings("10.0.0.2", "10.0.0.2%"), "--corvanel"},
        {"set without a name", set.mid(0, set.size() - 2), "needs --name"},
        // Sweeps and many devices at once.
        {"range not a range", {"search", "--range", "10.0.0.0/40"}, "--range: '10.0.0.0/40' is not an address range"},
        {"range backwards", {"search", "--range", "10.0.0.9-2"}, "the last address comes before the first"},
        {"range above a /16", {"search", "--range", "10.0.0.0/15"}, "more than a /16 (65536); add --force"},
        {"rate zero", {"search", "--range", "10.0.0.0/24", "--rate", "0"}, "--rate: '0'"},
        {"rate not a number", {"search", "--range", "10.0.0.0/24", "--rate", "fast"}, "--rate: 'fast'"},
        {"rate without a range", {"search", "--rate", "10"}, "--rate and --force go with --range or --hosts"},
        {"ip and range", {"search", "--ip", "10.0.0.1", "--range", "10.0.0.0/24"}, "--ip searches one address"},
        {"missing hosts file", {"search", "--hosts", "/nonexistent/hosts.txt"}, "--hosts: "},
        {"search operand", {"search", "10.0.0.0/24"}, "unexpected argument '10.0.0.0/24' for search"},
        {"no firmware", {"upgrade", "--devices", "list.txt"}, "upgrade --devices needs the firmware file"},
        {"two operands", {"upgrade", "--devices", "list.txt", "00-1A-2B-3C-4D-5E", "fw.bin"}, "unexpected argument"},
        {"devices without file", {"upgrade", "fw.bin", "--devices"}, "--devices needs a value"},
        {"bad batches", {"upgrade", "--devices", "l", "fw", "--batches", "1,0"}, "--batches: '0'"},
        {"parallel zero", {"upgrade", "--devices", "l", "fw", "--parallel", "0"}, "--parallel: '0'"},
        {"parallel too many", {"upgrade", "--devices", "l", "fw", "--parallel", "1000"}, "from 1 to 256"},
        {"percent above 100", {"upgrade", "--devices", "l", "fw", "--max-fail-percent", "101"}, "--max-fail-percent"},
        {"percent negative", {"upgrade", "--devices", "l", "fw", "--max-fail-percent", "-1"}, "--max-fail-percent"},
        {"json and csv", {"upgrade", "--devices", "l", "fw", "--json", "--csv"}, "choose one report"},
        {"config timeout on upgrade", {"upgrade", "--devices", "l", "fw", "--timeout", "3"}, "unknown argument '--timeout'"},
        {"block timeout on config", {"config", "put", "--devices", "l", "s", "--block-timeout", "3"},
         "unknown argument '--block-timeout'"},
        {"bad search timeout", {"config", "put", "--devices", "l", "s", "--search-timeout", "0"}, "--search-timeout"},
    };
    for (const auto &c : cases) {
        // Each case is checked at both steps: parse must refuse it, and running the refused
        // command must still fail without writing anything to out.
        const auto command = ToolCommandLine::parse(c.arguments);
        EXPECT_EQ(command.kind, Kind::Invalid) << c.what;
        EXPECT_TRUE(command.error.contains(c.errorContains)) << c.what << ": " << command.error.toStdString();
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(ToolCommandLine::run(command, outStream, errStream), ToolCommandLine::BadArguments) << c.what;
        // QTextStream buffers its writes, so both streams are flushed before their strings are
        // inspected.
        outStream.flush();
        errStream.flush();
        EXPECT_TRUE(out.isEmpty()) << c.what;
        EXPECT_TRUE(err.contains(c.errorContains)) << c.what;
    }
}

TEST(ToolCommandLine, HelpListsEveryCommandAndOption)
{
    // --help after a command still makes the kind Help; the help text must name each command and
    // option listed below.
    const auto command = ToolCommandLine::parse({"search", "--help"});
    EXPECT_EQ(command.kind, Kind::Help);
    const QString help = ToolCommandLine::helpText();
    for (const char *word : {"search", "set", "--ip", "--timeout", "--mask", "--gateway", "--corvanel", "--name",
                             "--broadcast", "--bind", "--port", "--help", "--range", "--hosts", "--rate", "--force",
                             "--devices", "--batches", "--parallel", "--max-fail-percent", "--json", "--csv",
                             "--search-timeout"})
        EXPECT_TRUE(help.contains(word)) << word;
}

TEST(ToolCommandLine, VersionIsPrintedAndWinsOverACommand)
{
    // --version outranks the command given with it. TOLVENIC_VERSION_TEXT is joined to the literal
    // at compile time, so out must hold exactly "tolvenic <version>" and one newline.
    const auto command = ToolCommandLine::parse({"search", "--version"});
    EXPECT_EQ(command.kind, Kind::Version);
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    EXPECT_EQ(ToolCommandLine::run(command, outStream, errStream), ToolCommandLine::Ok);
    outStream.flush();
    EXPECT_EQ(out, "tolvenic " TOLVENIC_VERSION_TEXT "\n");
    EXPECT_TRUE(ToolCommandLine::helpText().contains("--version"));
}

TEST(ToolCommandLine, SetSendsOneSetAddressMessage)
{
    // The fake device's options replace the parsed network options below, so the set message
    // reaches it over loopback.
    FakeDevice device;
    ASSERT_TRUE(device.isValid());
    // The MAC may be given without separators, and an empty --name is accepted and sent as an
    // empty name.
    auto command = ToolCommandLine::parse({"set", "001A2B3C4D5E", "--ip", "127.0.0.7", "--mask", "255.0.0.0",
                                           "--gateway", "127.0.0.1", "--corvanel", "127.0.0.1", "--name", ""});
    ASSERT_EQ(command.kind, Kind::Set);
    command.network = device.toolOptions();
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    EXPECT_EQ(ToolCommandLine::run(command, outStream, errStream), ToolCommandLine::Ok) << err.toStdString();
    const QNetworkDatagram datagram = device.receive();
    ASSERT_TRUE(datagram.isValid());
    EXPECT_EQ(datagram.senderPort(), device.port()); // sent from the tool port
    const auto message = SetAddressMessage::read(datagram.data());
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, (SetAddressMessage{"00-1A-2B-3C-4D-5E", "127.0.0.7", "127.0.0.1", "255.0.0.0", "127.0.0.1", ""}));
    // Exactly one datagram was sent: nothing more is waiting after the first one is read.
    EXPECT_FALSE(device.hasPending());
}

TEST(ToolCommandLine, SetRefusesANameLongerThanItsFieldAndSendsNothing)
{
    FakeDevice device;
    ASSERT_TRUE(device.isValid());
    // Code point 0xD55C takes 3 bytes in UTF-8, so 11 of them make 33 bytes, one more than the
    // field holds. parse still accepts it; only run measures the encoded length.
    auto command = ToolCommandLine::parse({"set", "001A2B3C4D5E", "--ip", "127.0.0.7", "--mask", "255.0.0.0",
                                           "--gateway", "127.0.0.1", "--corvanel", "127.0.0.1", "--name",
                                           QString(11, QChar(0xD55C))});
    ASSERT_EQ(command.kind, Kind::Set);
    command.network = device.toolOptions();
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    EXPECT_EQ(ToolCommandLine::run(command, outStream, errStream), ToolCommandLine::BadArguments);
    errStream.flush();
    EXPECT_EQ(err, "tolvenic: Device Name is 33 bytes long in UTF-8; at most 32 bytes fit\n");
    // The name is refused before anything goes on the wire.
    EXPECT_TRUE(device.queued().isEmpty());
}

TEST(ToolCommandLine, ATimeOutIsADeadlineFromTheFirstRequestNeverEndingEarly)
{
    // Nobody answers. A single-shot timer of more than two seconds is a coarse one,
    // which may end a wait 5 % early or late; the deadline is kept to the millisecond.
    FakeDevice device;
    ASSERT_TRUE(device.isValid());
    // Each case waits for an answer that never comes and must end with NothingFound after its own
    // timeout.
    const struct {
        QStringList arguments;
        int timeoutMs;
        int exitCode;
    } cases[] = {
        {{"search", "--timeout", "2.3"}, 2300, ToolCommandLine::NothingFound},
        {{"config", "get", "02-CB-00-00-00-09", "--timeout", "2.7"}, 2700, ToolCommandLine::NothingFound},
        {{"config", "put", "02-CB-00-00-00-09", "", "--timeout", "2.1"}, 2100, ToolCommandLine::NothingFound},
    };
    // config put reads a settings file, so one is built here and written for it.
    TempDir dir;
    dir.write("one-port.tvq", [] {
        SettingsFile f;
        f.network = NetworkRecord{'N', "02-CB-00-00-00-09", 0, "10.0.0.7", "10.0.0.1", "255.0.0.0", "10.0.0.1",
                                  "Dock", "10.0.0.2", "4000", 1, 0, 0, 1, false, 1, "0.0.0.0", "0.0.0.0", 0, 0};
        return f.build();
    }());
    // The case is taken by value because replaceInStrings changes its argument list.
    for (auto c : cases) {
        // The pattern "^$" matches only an empty element, so only the empty operand of config put
        // becomes the file path; the other cases are left unchanged.
        c.arguments.replaceInStrings(QRegularExpression("^$"), dir.file("one-port.tvq"));
        auto command = ToolCommandLine::parse(c.arguments);
        command.network = device.toolOptions();
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(ToolCommandLine::run(command, outStream, errStream), c.exitCode) << c.arguments.join(' ').toStdString();
        const qint64 elapsed = clock.elapsed();
        // The deadline is never early and ends within a second: for 2300 ms, elapsed must lie from
        // 2300 up to but not including 3300.
        EXPECT_GE(elapsed, c.timeoutMs) << c.arguments.join(' ').toStdString();
        EXPECT_LT(elapsed, c.timeoutMs + 1000) << c.arguments.join(' ').toStdString();
    }
}
