#include "tool/logic/ConfigurationExchange.h"
#include "tool/logic/ConfigurationText.h"
#include "tool/logic/ToolCommandLine.h"
#include "tool/logic/ToolSocket.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/protocol/MacRequest.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using Kind = ToolCommandLine::Kind;
using Action = ConfigCommand::Action;

namespace {
const char *const Mac = "02-CB-00-00-00-05";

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
    auto c = ToolCommandLine::parse({"config", "get", "02cb00000005", "--out", "a.tvq", "--json", "--timeout", "0.5"});
    ASSERT_EQ(c.kind, Kind::Config) << c.error.toStdString();
    EXPECT_EQ(c.config.action, Action::Get);
    EXPECT_EQ(c.config.mac, Mac);
    EXPECT_EQ(c.config.out, "a.tvq");
    EXPECT_TRUE(c.config.json);
    EXPECT_EQ(c.config.timeoutMs, 500);

    c = ToolCommandLine::parse({"--port", "3000", "config", "put", "02:CB:00:00:00:05", "b.json", "--json"});
    ASSERT_EQ(c.kind, Kind::Config) << c.error.toStdString();
    EXPECT_EQ(c.config.action, Action::Put);
    EXPECT_EQ(c.config.file, "b.json");
    EXPECT_EQ(c.config.timeoutMs, 5000);
    EXPECT_EQ(c.network.port, 3000);

    c = ToolCommandLine::parse({"config", "show", "c.tvq"});
    ASSERT_EQ(c.kind, Kind::Config);
    EXPECT_EQ(c.config.action, Action::Show);
    EXPECT_FALSE(c.config.json);
}

TEST(ConfigCommand, RefusesBadArguments)
{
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
    EXPECT_EQ(back.build(), f.build());
}

TEST(ConfigurationText, JsonErrorsNameTheField)
{
    QJsonObject json = ConfigurationText::toJson(sample());
    QJsonObject network = json["network"].toObject();
    network["telnet"] = "Maybe";
    json["network"] = network;
    SettingsFile back;
    QString error;
    EXPECT_FALSE(ConfigurationText::fromJson(QJsonDocument(json).toJson(), back, error));
    EXPECT_TRUE(error.contains("\"telnet\"")) << error.toStdString();
    EXPECT_FALSE(ConfigurationText::fromJson("not json", back, error));
    EXPECT_TRUE(error.contains("not JSON"));
}

TEST(ConfigurationText, NumbersOutsideTheirRangeAreRefusedHoweverLarge)
{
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
    for (const Case &c : {Case{"type", 1, "Modem"}, Case{"type", 2, nullptr}, Case{"type", 255, nullptr},
                          Case{"operation", 0, "Disable"}, Case{"parity", 200, nullptr},
                          Case{"baudRate", 99, nullptr}}) {
        QJsonObject json = ConfigurationText::toJson(sample());
        QJsonArray ports = json["ports"].toArray();
        QJsonObject port = ports[0].toObject();
        port[c.field] = c.position;
        ports[0] = port;
        json["ports"] = ports;
        SettingsFile back;
        QString error;
        const bool read = ConfigurationText::fromJson(QJsonDocument(json).toJson(), back, error);
        if (!c.text) {
            EXPECT_FALSE(read) << c.field << " " << c.position;
            EXPECT_TRUE(error.startsWith(QStringLiteral("port 1: \"%1\" must be one of").arg(c.field))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_EQ(ConfigurationText::toJson(back)["ports"][0][c.field].toString(), c.text);
    }
}

TEST(ConfigurationText, ReadableListsNetworkAndPorts)
{
    const QString text = ConfigurationText::readable(sample());
    EXPECT_TRUE(text.contains("Kiln-05"));
    EXPECT_TRUE(text.contains("Network Type:        DHCP")) << text.toStdString();
    EXPECT_TRUE(text.contains("TCP_Server"));
    EXPECT_TRUE(text.contains("Flow Control"));
}

class ConfigurationExchangeTest : public ::testing::Test {
protected:
    FakeDevice device;
    ToolSocket socket{device.toolOptions()};
    ConfigurationExchange exchange{socket, Mac};

    QByteArray answer(QByteArray record, char letter)
    {
        record[1] = letter;
        return record;
    }
};

TEST_F(ConfigurationExchangeTest, ReadCollectsEveryGroupInAnyOrder)
{
    ASSERT_TRUE(device.isValid());
    ASSERT_TRUE(exchange.startRead()) << exchange.error().toStdString();
    for (char letter : {'N', 'O', 'U'})
        EXPECT_EQ(MacRequest::read(device.receive().data()), (MacRequest{letter, Mac}));
    const SettingsFile f = sample();
    const QByteArray bytes = f.build();
    // A serial record before the network record, one of another device, one beyond the ports.
    device.reply(answer(bytes.mid(81 + 82, 16), 'u'));
    QByteArray other = answer(bytes.left(81), 'n');
    other[7] = 0x77;
    device.reply(other);
    PortSerialRecord beyond = f.serials[0];
    beyond.portIndex = 5;
    device.reply(answer(beyond.build(), 'u'));
    device.reply(answer(bytes.left(81), 'n'));
    device.reply(answer(bytes.mid(81, 41), 'o'));
    // Loopback keeps the order: once the last record sent is in, every one before it was handled.
    const QStringList stillMissing{"operation record of port 2", "serial record of port 2"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return exchange.missing() == stillMissing; }, 2000));
    EXPECT_FALSE(exchange.isComplete());
    EXPECT_EQ(exchange.missing(), stillMissing);
    device.reply(answer(bytes.mid(81 + 41, 41), 'o'));
    device.reply(answer(bytes.mid(81 + 82 + 16, 16), 'u'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange.isComplete(); }, 2000));
    EXPECT_EQ(exchange.configuration().build(), bytes);
    exchange.finish();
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
    EXPECT_EQ(QString(QByteArray(sent[0].constData() + 1, 1) + sent[1][1] + sent[2][1] + sent[3][1] + sent[4][1]
                      + sent[5][1]),
              "NOOUUA");
    SettingsFile expected = f;
    expected.setMac(Mac);
    EXPECT_EQ(sent.mid(0, 5).join(), expected.build());
    EXPECT_FALSE(exchange.isComplete());
    device.reply(MacRequest{'a', Mac}.build());
    EXPECT_TRUE(QTest::qWaitFor([&] { return exchange.isComplete(); }, 2000));
}

TEST_F(ConfigurationExchangeTest, SharedSocketStaysOpenForTheOtherHolder)
{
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
    op[9] = char(13); // one beyond the thirteen operations
    device.reply(answer(bytes.left(81), 'n'));
    device.reply(op);
    device.reply(answer(bytes.mid(122, 16), 'u'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refused.isEmpty(); }, 2000));
    // The serial record went last: once it is in, every record was handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !exchange.missing().contains("serial record of port 1"); }, 2000));
    EXPECT_EQ(refused, QStringList{"List index out of bounds (13)"});
    EXPECT_FALSE(exchange.isComplete());
    EXPECT_EQ(exchange.missing(), QStringList{"operation record of port 1"});
}
