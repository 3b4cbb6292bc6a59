/*
 * Tests the tool's config command from its arguments to the datagrams it sends. This covers
 * parsing get, put and show, and turning a settings file into JSON and a readable listing and
 * back. It also covers the exchange that reads or writes a device's records over a tool socket. A
 * FakeDevice on loopback receives the requests and sends answers, so the order and contents of the
 * records can be checked byte for byte. Built settings hold an 81-byte network record, then each
 * port's 41-byte operation record, then each port's 16-byte serial record.
 */
#include "tool/logic/ConfigurationExchange.h"
#include "tool/logic/ConfigurationText.h"
#include "tool/logic/ToolCommandLine.h"
#include "tool/logic/ToolSocket.h"
#include "tests/support/TempDir.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/MacRequest.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using Kind = ToolCommandLine::Kind;
using Action = ConfigCommand::Action;

namespace {
// The MAC in the dashed upper-case form the parser gives back, whatever form was typed.
const char *const Mac = "02-CB-00-00-00-05";

// Builds a complete configuration for the given number of ports with loopback addresses; only port
// 0's operation record has its last field set true.
SettingsFile sample(int ports = 2)
{
    SettingsFile f;
    NetworkRecord &n = f.network;
    n.macText = Mac;
    n.networkType = 1;
    n.ip = "127.0.1.5";
    n.gateway = "127.0.0.1";
    n.mask = "255.0.0.0";
    n.dns = "127.0.0.1";
    n.name = "Kiln-05";
    n.corvanelIp = "127.0.0.1";
    n.corvanelPort = "4000";
    n.telnet = 1;
    n.web = 1;
    n.lanPort = true;
    n.bridge = 1;
    n.lanIp = "10.1.1.1";
    n.lanMask = "255.255.255.0";
    n.portCount = ports;
    n.deviceByte = 9;
    for (int i = 0; i < ports; ++i) {
        f.operations << PortOperationRecord{'O', Mac, i, "TCP_Server", QString::number(4001 + i), "Port", "Data",
                                            "127.0.0.1", "0", "0", "0", i == 0};
        f.serials << PortSerialRecord{'U', Mac, i, "RS232", "9600", "8", "1", "None", "None"};
    }
    return f;
}
} // namespace

TEST(ConfigCommand, ParsesTheThreeForms)
{
    // "0.5" seconds becomes 500 ms, and a MAC typed without separators is read into the dashed
    // form.
    auto c = ToolCommandLine::parse({"config", "get", "02cb00000005", "--out", "a.tvq", "--json", "--timeout", "0.5"});
    ASSERT_EQ(c.kind, Kind::Config) << c.error.toStdString();
    EXPECT_EQ(c.config.action, Action::Get);
    EXPECT_EQ(c.config.mac, Mac);
    EXPECT_EQ(c.config.out, "a.tvq");
    EXPECT_TRUE(c.config.json);
    EXPECT_EQ(c.config.timeoutMs, 500);

    // Options given before "config" belong to the tool as a whole: --port sets the network port,
    // while the time-out keeps its 5000 ms default.
    c = ToolCommandLine::parse({"--port", "3000", "config", "put", "02:CB:00:00:00:05", "b.json", "--json"});
    ASSERT_EQ(c.kind, Kind::Config) << c.error.toStdString();
    EXPECT_EQ(c.config.action, Action::Put);
    EXPECT_EQ(c.config.file, "b.json");
    EXPECT_EQ(c.config.timeoutMs, 5000);
    EXPECT_EQ(c.network.port, 3000);

    // show takes a file and no MAC, and --json is off unless it is given.
    c = ToolCommandLine::parse({"config", "show", "c.tvq"});
    ASSERT_EQ(c.kind, Kind::Config);
    EXPECT_EQ(c.config.action, Action::Show);
    EXPECT_FALSE(c.config.json);
}

TEST(ConfigCommand, OptionsMayComeBeforeBetweenOrAfterTheOperands)
{
    struct Case {
        QStringList arguments;
        Action action;
        QString file;
        bool json;
        QString out;
        int timeoutMs;
    };
    // "--" ends the options, so "--odd.tvq" is a file. "-" and "--out=-" are taken as operands,
    // not options. "--timeout=2" gives 2000 ms.
    const Case cases[] = {
        {{"config", "show", "--json", "c.tvq"}, Action::Show, "c.tvq", true, "", 5000},
        {{"config", "show", "c.tvq", "--json"}, Action::Show, "c.tvq", true, "", 5000},
        {{"config", "show", "-"}, Action::Show, "-", false, "", 5000},
        {{"config", "show", "--json", "--", "--odd.tvq"}, Action::Show, "--odd.tvq", true, "", 5000},
        {{"config", "get", "--json", "--out", "a.tvq", Mac}, Action::Get, "", true, "a.tvq", 5000},
        {{"config", "get", "--timeout=2", Mac, "--out=-"}, Action::Get, "", false, "-", 2000},
        {{"config", "put", "--json", Mac, "b.json"}, Action::Put, "b.json", true, "", 5000},
        {{"config", "put", Mac, "--timeout", "1", "b.json", "--json"}, Action::Put, "b.json", true, "", 1000},
    };
    for (const auto &c : cases) {
        const auto command = ToolCommandLine::parse(c.arguments);
        ASSERT_EQ(command.kind, Kind::Config) << c.arguments.join(' ').toStdString() << ": " << command.error.toStdString();
        EXPECT_EQ(command.config.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(command.config.file, c.file) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(command.config.json, c.json) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(command.config.out, c.out) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(command.config.timeoutMs, c.timeoutMs) << c.arguments.join(' ').toStdString();
        // show has no MAC operand, so only get and put are checked for it.
        if (c.action != Action::Show) {
            EXPECT_EQ(command.config.mac, Mac);
        }
    }
}

TEST(ConfigCommand, RefusesBadArguments)
{
    // Each option is known only to the forms that use it: show refuses --timeout and put refuses
    // --out. A time-out of 0 or nan is refused, and so is a second operand.
    const struct {
        QStringList arguments;
        const char *errorPart;
    } cases[] = {
        {{"config"}, "get, put or show"},
        {{"config", "fetch"}, "unknown config command"},
        {{"config", "get"}, "needs the MAC address"},
        {{"config", "get", "02-CB-00"}, "is not a MAC address"},
        {{"config", "put", Mac}, "needs a file"},
        {{"config", "get", Mac, "--timeout", "nan"}, "--timeout"},
        {{"config", "get", Mac, "--timeout", "0"}, "--timeout"},
        {{"config", "get", Mac, "--timeout"}, "needs a value"},
        {{"config", "show", "a.tvq", "--timeout", "3"}, "unknown argument"},
        {{"config", "put", Mac, "a.tvq", "--out", "b"}, "unknown argument"},
        {{"config", "show", "a.tvq", "b.tvq"}, "unexpected argument 'b.tvq' for config show"},
        {{"config", "get", Mac, Mac}, "unexpected argument"},
        {{"config", "show", "--json=yes", "a.tvq"}, "--json takes no value"},
        {{"config", "show", "--json"}, "config show needs a file"},
    };
    for (const auto &c : cases) {
        const auto command = ToolCommandLine::parse(c.arguments);
        EXPECT_EQ(command.kind, Kind::Invalid) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(command.error.contains(c.errorPart)) << command.error.toStdString();
    }
}

TEST(ConfigurationText, JsonRoundTripWithOptionTexts)
{
    const SettingsFile f = sample();
    // Choices leave as option texts, not numbers: networkType 1 becomes "DHCP" and bridge 1
    // becomes "Disable". The port text "4000" becomes the number 4000.
    const QJsonObject json = ConfigurationText::toJson(f);
    EXPECT_EQ(json["macAddress"].toString(), Mac);
    EXPECT_EQ(json["network"]["networkType"].toString(), "DHCP");
    EXPECT_EQ(json["network"]["networkBridge"].toString(), "Disable");
    EXPECT_EQ(json["network"]["corvanelPort"].toInt(), 4000);
    EXPECT_EQ(json["ports"][0]["operation"].toString(), "TCP_Server");
    EXPECT_EQ(json["ports"][1]["baudRate"].toString(), "9600");
    SettingsFile back;
    QString error;
    ASSERT_TRUE(ConfigurationText::fromJson(QJsonDocument(json).toJson(), back, error)) << error.toStdString();
    // Comparing the built bytes checks every field at once, not only the ones looked at above.
    EXPECT_EQ(back.build(), f.build());
}

TEST(ConfigurationText, JsonErrorsNameTheField)
{
    QJsonObject json = ConfigurationText::toJson(sample());
    QJsonObject network = json["network"].toObject();
    // "Maybe" is not one of telnet's option texts, so the read fails and the message names the
    // field in quotes.
    network["telnet"] = "Maybe";
    json["network"] = network;
    SettingsFile back;
    QString error;
    EXPECT_FALSE(ConfigurationText::fromJson(QJsonDocument(json).toJson(), back, error));
    EXPECT_TRUE(error.contains("\"telnet\"")) << error.toStdString();
    // Text that is not JSON at all is refused with its own message.
    EXPECT_FALSE(ConfigurationText::fromJson("not json", back, error));
    EXPECT_TRUE(error.contains("not JSON"));
}

TEST(ConfigurationText, NumbersOutsideTheirRangeAreRefusedHoweverLarge)
{
    // 65536 lies above the largest port, -1 below zero, and 4.5 between two integers. ±4e94 and
    // 1e300 lie far beyond any integer type, so they must be refused without first being narrowed
    // to one.
    for (double value : {65536.0, -1.0, 4.5, 4e94, -4e94, 1e300}) {
        QJsonObject json = ConfigurationText::toJson(sample());
        QJsonObject network = json["network"].toObject();
        network["corvanelPort"] = value;
        json["network"] = network;
        SettingsFile back;
        QString error;
        EXPECT_FALSE(ConfigurationText::fromJson(QJsonDocument(json).toJson(), back, error)) << value;
        EXPECT_TRUE(error.contains("\"corvanelPort\"")) << error.toStdString();
    }
}

TEST(ConfigurationText, APortChoiceGivenAsANumberMustBeInItsList)
{
    // A port record carries its choices as texts: a position names one, a position
    // beyond the list has no text to send and is refused, not sent as an empty text.
    struct Case {
        const char *field;
        double position;
        const char *text; // nullptr: refused
    };
    // A type position of 1 names "Modem", and 2 is already beyond that list; operation 0 names
    // "Disable".
    for (const Case &c : {Case{"type", 1, "Modem"}, Case{"type", 2, nullptr}, Case{"type", 255, nullptr},
                          Case{"operation", 0, "Disable"}, Case{"parity", 200, nullptr},
                          Case{"baudRate", 99, nullptr}}) {
        QJsonObject json = ConfigurationText::toJson(sample());
        QJsonArray ports = json["ports"].toArray();
        QJsonObject port = ports[0].toObject();
        // The choice's text is replaced by a number, its position in the field's list.
        port[c.field] = c.position;
        ports[0] = port;
        json["ports"] = ports;
        SettingsFile back;
        QString error;
        const bool read = ConfigurationText::fromJson(QJsonDocument(json).toJson(), back, error);
        if (!c.text) {
            EXPECT_FALSE(read) << c.field << " " << c.position;
            // Messages count ports from 1, so ports[0] is reported as "port 1".
            EXPECT_TRUE(error.startsWith(QStringLiteral("port 1: \"%1\" must be one of").arg(c.field))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << error.toStdString();
        // A position that is read goes back out as the text it names.
        EXPECT_EQ(ConfigurationText::toJson(back)["ports"][0][c.field].toString(), c.text);
    }
}

TEST(ConfigurationText, AnAliasThatIsNotUtf8TravelsAsItsBytesInHex)
{
    // The JSON of an alias the device holds as "caf" 0xE9 reads back to the same bytes.
    SettingsFile f = sample(2);
    // The alias field holds 16 bytes: four given, then twelve zero bytes of padding.
    f.operations[1].alias = FieldCodec::aliasText(QByteArray("caf\xE9") + QByteArray(12, '\0'));
    const QJsonObject json = ConfigurationText::toJson(f);
    const QJsonObject port2 = json["ports"][1].toObject();
    EXPECT_FALSE(port2.contains("portAlias"));
    // The hex covers only the four bytes before the zero padding, and "portAlias" is left out, so
    // each port gives one of the two keys.
    EXPECT_EQ(port2["portAliasHex"].toString(), "636166E9");
    EXPECT_EQ(json["ports"][0]["portAlias"].toString(), "Port");
    // An alias that is UTF-8 stays a plain "portAlias" with no hex.
    EXPECT_FALSE(json["ports"][0].toObject().contains("portAliasHex"));
    SettingsFile back;
    QString error;
    ASSERT_TRUE(ConfigurationText::fromJson(QJsonDocument(json).toJson(), back, error)) << error.toStdString();
    EXPECT_EQ(back.build(), f.build());
    // Port 2's operation record starts at 81 + 41, and the alias starts 12 bytes into it.
    EXPECT_EQ(back.build().mid(81 + 41 + 12, 4), "caf\xE9");
    // Hex that is UTF-8 is plain text again.
    EXPECT_EQ(ConfigurationText::toJson(back)["ports"][1]["portAliasHex"].toString(), "636166E9");
    // The listing shows the byte as an escape.
    EXPECT_TRUE(ConfigurationText::readable(f).contains("caf\\xE9")) << ConfigurationText::readable(f).toStdString();
}

TEST(ConfigurationText, AnAliasIsGivenOnceAsTextOrAsHex)
{
    // Each case replaces port 1's "portAlias" with its own keys. Neither key, both keys, an odd
    // count of hex digits, or a digit that is not hex are each refused. A lone surrogate has no
    // UTF-8 form and is pointed to "portAliasHex".
    const struct {
        const char *what;
        QJsonObject alias;
        const char *error; // nullptr: read
        // What the alias field holds before its zero padding; empty where the case is refused.
        QByteArray bytes;
    } cases[] = {
        {"text", {{"portAlias", "Line 2"}}, nullptr, "Line 2"},
        {"hex", {{"portAliasHex", "ff00fe"}}, nullptr, QByteArray("\xFF\0\xFE", 3)},
        {"hex of UTF-8", {{"portAliasHex", "636166C3A9"}}, nullptr, "caf\xC3\xA9"},
        {"neither", {}, "port 1: \"portAlias\" must be a text, or instead \"portAliasHex\"", {}},
        {"both", {{"portAlias", "x"}, {"portAliasHex", "78"}}, "port 1: \"portAlias\" must be a text, or instead", {}},
        {"odd hex", {{"portAliasHex", "636"}}, "port 1: \"portAliasHex\" must be pairs of hexadecimal digits", {}},
        {"not hex", {{"portAliasHex", "zz"}}, "port 1: \"portAliasHex\" must be pairs of hexadecimal digits", {}},
        {"a lone surrogate in the text", {{"portAlias", QString(QChar(0xDCE9))}},
         "port 1: \"portAlias\" must be text; bytes that are not UTF-8 go in \"portAliasHex\"", {}},
    };
    for (const auto &c : cases) {
        QJsonObject json = ConfigurationText::toJson(sample(1));
        QJsonArray ports = json["ports"].toArray();
        QJsonObject port = ports[0].toObject();
        // The sample's text alias is removed first, so each case's keys are the only alias the
        // port gives.
        port.remove("portAlias");
        for (auto it = c.alias.begin(); it != c.alias.end(); ++it)
            port.insert(it.key(), it.value());
        ports[0] = port;
        json["ports"] = ports;
        SettingsFile back;
        QString error;
        const bool read = ConfigurationText::fromJson(QJsonDocument(json).toJson(), back, error);
        if (c.error) {
            EXPECT_FALSE(read) << c.what;
            EXPECT_TRUE(error.startsWith(c.error)) << c.what << ": " << error.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << c.what << ": " << error.toStdString();
        // The alias sits at bytes 12 to 27 of an operation record, padded with zero bytes to 16.
        EXPECT_EQ(back.operations[0].build().mid(12, 16), c.bytes + QByteArray(16 - c.bytes.size(), '\0')) << c.what;
    }
}

TEST(ConfigurationText, TextsLongerThanTheirFieldsAreRefusedNamingFieldAndLimit)
{
    const QString hangul11 = QString(11, QChar(0xD55C)); // 33 bytes in UTF-8
    // At the limit a text is read. One byte over is refused with the length counted in bytes, not
    // characters: eleven Hangul syllables are 11 characters, and 34 hex digits are 17 bytes.
    const struct {
        const char *what;
        bool network;
        const char *field;
        QJsonValue value;
        const char *error; // nullptr: read
    } cases[] = {
        {"a name of 32 bytes", true, "deviceName", QString(32, 'n'), nullptr},
        {"a name of 33 bytes", true, "deviceName", hangul11,
         "network: \"deviceName\" is 33 bytes long; the device holds at most 32 bytes"},
        {"an alias of 16 bytes", false, "portAlias", QString(16, 'a'), nullptr},
        {"an alias of 21 bytes", false, "portAlias", QString(21, 'a'),
         "port 2: \"portAlias\" is 21 bytes long; the device holds at most 16 bytes"},
        {"an alias of 17 bytes in hex", false, "portAliasHex", QString(34, 'f'),
         "port 2: \"portAliasHex\" is 17 bytes long; the device holds at most 16 bytes"},
    };
    for (const auto &c : cases) {
        QJsonObject json = ConfigurationText::toJson(sample(2));
        if (c.network) {
            QJsonObject network = json["network"].toObject();
            network[c.field] = c.value;
            json["network"] = network;
        } else {
            QJsonArray ports = json["ports"].toArray();
            QJsonObject port = ports[1].toObject();
            // Removing the text alias leaves the case's key as the port's only alias.
            port.remove("portAlias");
            port[c.field] = c.value;
            ports[1] = port;
            json["ports"] = ports;
        }
        SettingsFile back;
        QString error;
        const bool read = ConfigurationText::fromJson(QJsonDocument(json).toJson(), back, error);
        EXPECT_EQ(read, c.error == nullptr) << c.what << ": " << error.toStdString();
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.what;
        } else {
            // A text that was read must also fit when its record is built.
            EXPECT_NO_THROW(back.build()) << c.what;
        }
    }
}

TEST(ConfigurationText, EveryAddressIsCheckedNamingTheField)
{
    // "300.1.1.1" would go out as 44.1.1.1: every address is refused as set refuses it.
    const QStringList networkAddresses{"ipAddress", "subnetMask", "gateway", "dns", "corvanelIp", "lanIpAddress",
                                       "lanSubnetMask"};
    // Each bad text fails for its own reason: an octet above 255, three or five parts, letters,
    // nothing at all, a sign, an empty part, or a leading blank.
    const QStringList bad{"300.1.1.1", "1.2.3", "1.2.3.4.5", "a.b.c.d", "", "-1.0.0.0", "1..2.3", " 1.2.3.4"};
    // Puts one value into a network field or into port 2's field. It gives back the configuration
    // read, or nothing with the message left in error.
    const auto readWith = [](const QString &field, bool network, const QString &value, QString &error) {
        QJsonObject json = ConfigurationText::toJson(sample(2));
        if (network) {
            QJsonObject n = json["network"].toObject();
            n[field] = value;
            json["network"] = n;
        } else {
            QJsonArray ports = json["ports"].toArray();
            QJsonObject port = ports[1].toObject();
            port[field] = value;
            ports[1] = port;
            json["ports"] = ports;
        }
        SettingsFile back;
        const bool read = ConfigurationText::fromJson(QJsonDocument(json).toJson(), back, error);
        return read ? std::optional<SettingsFile>(back) : std::nullopt;
    };
    // destIp is the port record's one address field, so it is set on port 2, while the others go
    // into the network object.
    for (const QString &field : networkAddresses + QStringList{"destIp"}) {
        const bool network = field != "destIp";
        for (const QString &value : bad) {
            QString error;
            EXPECT_FALSE(readWith(field, network, value, error)) << field.toStdString() << " " << value.toStdString();
            // The message gives the place ("network: " or "port 2: "), the field, and the value as
            // it was typed.
            EXPECT_EQ(error, QStringLiteral("%1\"%2\" must be an IPv4 address (four numbers from 0 to 255 joined by "
                                            "\".\"), not \"%3\"")
                                 .arg(network ? "network: " : "port 2: ", field, value));
        }
        // Leading zeros are decimal, as everywhere in the tool.
        QString error;
        const auto read = readWith(field, network, "010.000.000.077", error);
        ASSERT_TRUE(read) << field.toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(read->build().contains(QByteArray("\x0A\x00\x00\x4D", 4))) << field.toStdString();
    }
}

TEST(ConfigCommand, PutOfJsonWithAFieldThatDoesNotFitSendsNothing)
{
    const struct {
        const char *field;
        QJsonValue value;
        const char *error;
    } cases[] = {
        {"ipAddress", "300.1.1.1", "network: \"ipAddress\" must be an IPv4 address"},
        {"deviceName", QString(11, QChar(0xD55C)), "\"deviceName\" is 33 bytes long; the device holds at most 32 bytes"},
    };
    for (const auto &c : cases) {
        FakeDevice device;
        ASSERT_TRUE(device.isValid());
        QJsonObject json = ConfigurationText::toJson(sample(1));
        QJsonObject network = json["network"].toObject();
        network[c.field] = c.value;
        json["network"] = network;
        TempDir dir;
        dir.write("put.json", QJsonDocument(json).toJson());
        auto command = ToolCommandLine::parse({"config", "put", Mac, dir.file("put.json"), "--json"});
        ASSERT_EQ(command.kind, Kind::Config) << command.error.toStdString();
        // The parsed network options are replaced by the fake device's, so anything sent would
        // reach it.
        command.network = device.toolOptions();
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(ToolCommandLine::run(command, outStream, errStream), ToolCommandLine::BadArguments) << c.field;
        errStream.flush();
        EXPECT_TRUE(err.contains(c.error)) << err.toStdString();
        // The device's empty queue shows the field was refused before any datagram went out.
        EXPECT_TRUE(device.queued().isEmpty()) << c.field;
    }
}

TEST(ConfigCommand, AnEndlessFileIsRefusedAndNothingIsSent)
{
    FakeDevice device;
    ASSERT_TRUE(device.isValid());
    // /dev/zero never ends, so show and put, in both formats, must stop at a size limit instead of
    // reading forever.
    for (const QStringList &arguments : {QStringList{"config", "show", "/dev/zero"},
                                         QStringList{"config", "show", "/dev/zero", "--json"},
                                         QStringList{"config", "put", Mac, "/dev/zero"},
                                         QStringList{"config", "put", Mac, "/dev/zero", "--json"}}) {
        auto command = ToolCommandLine::parse(arguments);
        ASSERT_EQ(command.kind, Kind::Config) << command.error.toStdString();
        command.network = device.toolOptions();
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(ToolCommandLine::run(command, outStream, errStream), ToolCommandLine::BadArguments)
            << arguments.join(' ').toStdString();
        errStream.flush();
        EXPECT_TRUE(err.contains("\"/dev/zero\" is larger than")) << err.toStdString();
    }
    // Checked after all four commands, so none of them sent a datagram.
    EXPECT_TRUE(device.queued().isEmpty());
}

TEST(ConfigCommand, ShowAndPutTakeEachRecordsPortFromItsIndex)
{
    // Operation records stored 2, 1 in the file: port 1's settings stay port 1's.
    SettingsFile f = sample(2);
    f.operations[0].alias = "First";
    f.operations[1].alias = "Second";
    const QByteArray canonical = f.build();
    QByteArray swapped = canonical;
    // Swaps the two 41-byte operation records in the file's bytes, so port 2's comes first.
    swapped.replace(81, 41, canonical.mid(81 + 41, 41));
    swapped.replace(81 + 41, 41, canonical.mid(81, 41));
    TempDir dir;
    dir.write("swapped.tvq", swapped);

    auto show = ToolCommandLine::parse({"config", "show", dir.file("swapped.tvq"), "--json"});
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    ASSERT_EQ(ToolCommandLine::run(show, outStream, errStream), ToolCommandLine::Ok) << err.toStdString();
    outStream.flush();
    const QJsonObject json = QJsonDocument::fromJson(out.toUtf8()).object();
    // Each record is placed by the port index it carries, not by where it stands in the file.
    EXPECT_EQ(json["ports"][0]["portAlias"].toString(), "First") << out.toStdString();
    EXPECT_EQ(json["ports"][1]["portAlias"].toString(), "Second");

    FakeDevice device;
    ASSERT_TRUE(device.isValid());
    auto put = ToolCommandLine::parse({"config", "put", Mac, dir.file("swapped.tvq"), "--timeout", "0.2"});
    put.network = device.toolOptions();
    ToolCommandLine::run(put, outStream, errStream); // nobody confirms: only what was sent counts here
    QByteArrayList sent;
    for (int i = 0; i < 5; ++i)
        sent << device.receive().data();
    // Joined, the first five datagrams must equal the file in its canonical order, with port 1's
    // operation record before port 2's.
    EXPECT_EQ(sent.join(), canonical);
}

TEST(ConfigurationText, ADevicesControlCharactersNeverReachTheTerminal)
{
    // A name or alias may carry escape sequences (colours, a window title, CR over the
    // line): the listing shows them as escapes, JSON as JSON escapes them.
    const struct {
        QString text;
        QString listed;
    } names[] = {
        {"\x1B[31mKiln", "\\x1B[31mKiln"},
        {"Kiln\rOK", "Kiln\\rOK"},
        {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
        {QString::fromUtf8("\xC2\x9B" "2J"), "\\u009B2J"}, // the one-character CSI
    };
    // Control characters in UTF-8: C0 (but the line end), DEL, C1.
    const auto controlBytes = [](const QByteArray &bytes) {
        // Counts C0 bytes other than the line end, DEL, and the C1 controls, which UTF-8 writes as
        // 0xC2 followed by 0x80 to 0x9F.
        int count = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const quint8 b = quint8(bytes[i]);
            count += (b < 0x20 && b != '\n') || b == 0x7F
                     || (b == 0xC2 && i + 1 < bytes.size() && quint8(bytes[i + 1]) >= 0x80 && quint8(bytes[i + 1]) <= 0x9F);
        }
        return count;
    };
    for (const auto &c : names) {
        SettingsFile f = sample(1);
        f.network.name = c.text;
        // The alias takes the first eight characters of the same text, so both fields carry the
        // controls.
        f.operations[0].alias = c.text.left(8);
        const QString listing = ConfigurationText::readable(f);
        EXPECT_TRUE(listing.contains("Device Name:         " + c.listed + "\n")) << listing.toStdString();
        EXPECT_EQ(controlBytes(listing.toUtf8()), 0) << listing.toStdString();
        const QByteArray json = ConfigurationText::jsonText(f);
        EXPECT_EQ(controlBytes(json), 0) << json.toStdString();
        // JSON escapes the controls but still reads back to the very same text.
        EXPECT_EQ(QJsonDocument::fromJson(json)["network"]["deviceName"].toString(), c.text);
    }
    // A byte of an alias that is not UTF-8 shows as \xNN.
    SettingsFile f = sample(1);
    f.operations[0].alias = FieldCodec::aliasText("\x1B[2J\xE9");
    // A byte that is not UTF-8, here 0xE9, shows as \xE9 next to the escaped ESC.
    EXPECT_TRUE(ConfigurationText::readable(f).contains("\\x1B[2J\\xE9 ")) << ConfigurationText::readable(f).toStdString();
}

TEST(ConfigurationText, ReadableListsNetworkAndPorts)
{
    const QString text = ConfigurationText::readable(sample());
    EXPECT_TRUE(text.contains("Kiln-05"));
    // Numbered choices are listed by their texts, so networkType 1 shows as "DHCP".
    EXPECT_TRUE(text.contains("Network Type:        DHCP")) << text.toStdString();
    EXPECT_TRUE(text.contains("TCP_Server"));
    EXPECT_TRUE(text.contains("Flow Control"));
}

// Members are made in declaration order: the socket takes the fake device's options and the
// exchange takes the socket, so the order of the three must not change.
class ConfigurationExchangeTest : public ::testing::Test {
protected:
    FakeDevice device;
    ToolSocket socket{device.toolOptions()};
    ConfigurationExchange exchange{socket, Mac};

    // Turns a built record into a device's answer by writing the given letter into byte 1, where
    // the requests carry the upper-case letter.
    QByteArray answer(QByteArray record, char letter)
    {
        record[1] = letter;
        return record;
    }
};

TEST_F(ConfigurationExchangeTest, ReadCollectsEveryGroupInAnyOrder)
{
    ASSERT_TRUE(device.isValid());
    // startRead sends one request for each group: network, operation and serial.
    ASSERT_TRUE(exchange.startRead()) << exchange.error().toStdString();
    for (char letter : {'N', 'O', 'U'})
        EXPECT_EQ(MacRequest::read(device.receive().data()), (MacRequest{letter, Mac}));
    const SettingsFile f = sample();
    const QByteArray bytes = f.build();
    // A serial record before the network record, one of another device, one beyond the ports.
    device.reply(answer(bytes.mid(81 + 82, 16), 'u'));
    // Built from the network record with byte 7 changed, so it does not match the exchange's MAC
    // and must not be taken.
    QByteArray other = answer(bytes.left(81), 'n');
    other[7] = 0x77;
    device.reply(other);
    // A serial record for port index 5 lies beyond the sample's two ports.
    PortSerialRecord beyond = f.serials[0];
    beyond.portIndex = 5;
    device.reply(answer(beyond.build(), 'u'));
    device.reply(answer(bytes.left(81), 'n'));
    device.reply(answer(bytes.mid(81, 41), 'o'));
    // Loopback keeps the order: once the last record sent is in, every one before it was handled.
    const QStringList stillMissing{"operation record of port 2", "serial record of port 2"};
    // Polls the event loop for up to 2 s until only port 2's operation and serial records are
    // missing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return exchange.missing() == stillMissing; }, 2000));
    EXPECT_FALSE(exchange.isComplete());
    EXPECT_EQ(exchange.missing(), stillMissing);
    device.reply(answer(bytes.mid(81 + 41, 41), 'o'));
    device.reply(answer(bytes.mid(81 + 82 + 16, 16), 'u'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange.isComplete(); }, 2000));
    // The result equals the sample's bytes, so neither the other device's record nor the port 5
    // record changed it.
    EXPECT_EQ(exchange.configuration().build(), bytes);
    exchange.finish();
    // finish() releases the exchange's hold on the socket, and no other holder is left.
    EXPECT_FALSE(socket.isActive());
}

TEST_F(ConfigurationExchangeTest, WriteSendsEveryRecordThenApplyAndWaitsForTheAnswer)
{
    ASSERT_TRUE(device.isValid());
    SettingsFile f = sample();
    f.setMac("00-11-22-33-44-55"); // the file's own MAC does not matter
    ASSERT_TRUE(exchange.startWrite(f));
    QList<QByteArray> sent;
    for (int i = 0; i < 6; ++i)
        sent << device.receive().data();
    // Byte 1 of each datagram gives the order: the network record, two operation records, two
    // serial records, then the apply request.
    EXPECT_EQ(QString(QByteArray(sent[0].constData() + 1, 1) + sent[1][1] + sent[2][1] + sent[3][1] + sent[4][1]
                      + sent[5][1]),
              "NOOUUA");
    SettingsFile expected = f;
    expected.setMac(Mac);
    // Every record goes out with the exchange's MAC, not the file's.
    EXPECT_EQ(sent.mid(0, 5).join(), expected.build());
    EXPECT_FALSE(exchange.isComplete());
    // The lower-case 'a' answer to the apply request is what completes the write.
    device.reply(MacRequest{'a', Mac}.build());
    EXPECT_TRUE(QTest::qWaitFor([&] { return exchange.isComplete(); }, 2000));
}

TEST_F(ConfigurationExchangeTest, SharedSocketStaysOpenForTheOtherHolder)
{
    // The socket stays active while any holder remains, so it closes only once both the test's
    // hold and the exchange's are released.
    ASSERT_TRUE(socket.activate()); // the main window's hold
    ASSERT_TRUE(exchange.startRead());
    socket.deactivate();            // a search ends
    EXPECT_TRUE(socket.isActive()); // the exchange still listens
    exchange.finish();
    EXPECT_FALSE(socket.isActive());
}

TEST_F(ConfigurationExchangeTest, ARecordWithAChoiceBeyondItsListIsReportedAndLeavesTheReadIncomplete)
{
    ASSERT_TRUE(exchange.startRead());
    QStringList refused;
    QObject::connect(&exchange, &ConfigurationExchange::recordRefused,
                     [&](const QString &message) { refused << message; });
    for (int i = 0; i < 3; ++i)
        device.receive();
    const QByteArray bytes = sample(1).build();
    QByteArray op = answer(bytes.mid(81, 41), 'o');
    // Byte 9 holds the record's operation choice, and 13 has no text in that list.
    op[9] = char(13); // one beyond the thirteen operations
    device.reply(answer(bytes.left(81), 'n'));
    device.reply(op);
    device.reply(answer(bytes.mid(122, 16), 'u'));
    // Refusals arrive through the recordRefused signal as each record is handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refused.isEmpty(); }, 2000));
    // The serial record went last: once it is in, every record was handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !exchange.missing().contains("serial record of port 1"); }, 2000));
    // The refusal is kept as the message and as the name of the record it concerns. That record
    // stays missing, so the read never completes.
    EXPECT_EQ(refused, QStringList{"List index out of bounds (13)"});
    EXPECT_EQ(exchange.refusal(), "List index out of bounds (13)");
    EXPECT_EQ(exchange.refusedRecord(), "operation record of port 1");
    EXPECT_FALSE(exchange.isComplete());
    EXPECT_EQ(exchange.missing(), QStringList{"operation record of port 1"});
}

TEST(ConfigCommand, AChoiceBeyondItsListIsReportedAsTheCauseAtOnce)
{
    // The device answers port 2's operation with choice 13, one beyond the list: the read
    // can never complete, so get says why at once instead of waiting out its time-out.
    FakeDevice device;
    ASSERT_TRUE(device.isValid());
    // A 60 s time-out: ending well before 30 s shows that the refusal, not the time-out, ended the
    // run.
    auto command = ToolCommandLine::parse({"config", "get", Mac, "--timeout", "60"});
    ASSERT_EQ(command.kind, Kind::Config);
    command.network = device.toolOptions();
    const QByteArray bytes = sample(2).build();
    const auto answer = [](QByteArray record, char letter) {
        record[1] = letter;
        return record;
    };
    // The timer fires only once run() processes events, so the device answers while the command
    // waits. It drains the three requests, then answers the network record, port 1's operation
    // record, and the bad operation record of port 2.
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 3; ++i)
            device.receive();
        QByteArray bad = answer(bytes.mid(81 + 41, 41), 'o');
        bad[9] = char(13);
        device.reply(answer(bytes.left(81), 'n'));
        device.reply(answer(bytes.mid(81, 41), 'o'));
        device.reply(bad);
    });
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    QElapsedTimer clock;
    clock.start();
    // The run ends with status 1 and one error line naming the MAC, the record and the refusal,
    // and it writes nothing to the output.
    EXPECT_EQ(ToolCommandLine::run(command, outStream, errStream), 1);
    EXPECT_LT(clock.elapsed(), 30000);
    errStream.flush();
    EXPECT_EQ(err, "tolvenic: 02-CB-00-00-00-05: the operation record of port 2 cannot be read: List index out of "
                   "bounds (13)\n");
    EXPECT_TRUE(out.isEmpty());
}
