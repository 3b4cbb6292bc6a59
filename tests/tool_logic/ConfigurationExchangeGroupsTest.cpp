#include "tool/logic/ConfigurationExchange.h"

#include "tests/support/DeviceAnswer.h"
#include "tests/support/TwoPortSettings.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/MacRequest.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

// What the configure dialog needs of the exchange: writing only the groups it changed,
// and hearing every record of its device as it arrives, whatever the exchange is doing.
namespace {
const char *const Mac = "02-CB-00-00-00-06";
using G = ConfigurationExchange::Group;
using Groups = ConfigurationExchange::Groups;

class ConfigurationExchangeGroups : public ::testing::Test {
protected:
    FakeDevice device;
    ToolSocket socket{device.toolOptions()};
    ConfigurationExchange exchange{socket, Mac};

    // The letters of what the device received so far (the exchange sends from its calls,
    // on this thread, and loopback delivers at once).
    QString received()
    {
        QString letters;
        for (const QNetworkDatagram &d : device.queued())
            letters += QChar::fromLatin1(d.data().size() > 1 ? d.data()[1] : '?');
        return letters;
    }
};
} // namespace

TEST_F(ConfigurationExchangeGroups, AWriteSendsTheGroupsGivenThenTheApplyRequest)
{
    ASSERT_TRUE(device.isValid());
    struct Case {
        const char *what;
        Groups groups;
        const char *letters;
    };
    const Case cases[] = {
        {"network", G::NetworkGroup, "NA"},
        {"operation", G::OperationGroup, "OOA"},
        {"serial", G::SerialGroup, "UUA"},
        {"network and serial", G::NetworkGroup | G::SerialGroup, "NUUA"},
        {"all", ConfigurationExchange::AllGroups, "NOOUUA"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(exchange.startWrite(twoPortSettings("00-11-22-33-44-55"), c.groups)) << c.what;
        EXPECT_EQ(received(), c.letters) << c.what;
    }
}

TEST_F(ConfigurationExchangeGroups, AFieldThatIsNotANumberSendsNothingAtAll)
{
    // The second port's destination is no address: not even the records before it go.
    SettingsFile f = twoPortSettings(Mac);
    f.operations[1].destIp = "10.0.0.x";
    EXPECT_FALSE(exchange.startWrite(f, ConfigurationExchange::AllGroups));
    EXPECT_EQ(exchange.error(), "'x' is not a valid integer value");
    EXPECT_EQ(received(), "");
}

TEST_F(ConfigurationExchangeGroups, EveryRecordOfTheDeviceIsAnnouncedAsItArrives)
{
    QSignalSpy networks(&exchange, &ConfigurationExchange::networkRecordArrived);
    QSignalSpy operations(&exchange, &ConfigurationExchange::operationRecordArrived);
    QSignalSpy serials(&exchange, &ConfigurationExchange::serialRecordArrived);
    QSignalSpy applied(&exchange, &ConfigurationExchange::applyAnswerArrived);
    QSignalSpy refused(&exchange, &ConfigurationExchange::recordRefused);
    const QByteArray bytes = twoPortSettings(Mac).build();
    // While writing, records are not collected, yet each is announced.
    ASSERT_TRUE(exchange.startWrite(twoPortSettings(Mac), G::NetworkGroup));
    exchange.takeDatagram(answered(bytes.left(81)));
    exchange.takeDatagram(answered(bytes.mid(81, 41)));
    QByteArray badType = answered(bytes.mid(81 + 41, 41));
    badType[28] = char(9);
    exchange.takeDatagram(badType);
    exchange.takeDatagram(answered(bytes.mid(81 + 82, 16)));
    QByteArray other = answered(bytes.mid(81 + 82 + 16, 16));
    other[7] = 0x77; // another device
    exchange.takeDatagram(other);
    exchange.takeDatagram(MacRequest{'a', Mac}.build());
    exchange.takeDatagram(MacRequest{'a', Mac}.build()); // a copy, after the write completed
    EXPECT_EQ(networks.size(), 1);
    ASSERT_EQ(operations.size(), 2);
    EXPECT_EQ(operations[0][1].toString(), "");
    EXPECT_EQ(operations[1][0].value<PortOperationRecord>().alias, "P1"); // read before the bad byte
    EXPECT_EQ(operations[1][1].toString(), "List index out of bounds (9)");
    EXPECT_EQ(serials.size(), 1);
    EXPECT_EQ(applied.size(), 2);
    EXPECT_TRUE(refused.isEmpty()); // a refusal is for a read that collects
    EXPECT_TRUE(exchange.isComplete());
}

TEST_F(ConfigurationExchangeGroups, AnExchangeThatLetGoTakesNothingWhileAnotherUserKeepsThePortOpen)
{
    ASSERT_TRUE(socket.activate()); // the main window's search
    ASSERT_TRUE(exchange.startRead());
    exchange.finish();
    ASSERT_TRUE(socket.isActive());
    QSignalSpy networks(&exchange, &ConfigurationExchange::networkRecordArrived);
    exchange.takeDatagram(answered(twoPortSettings(Mac).build().left(81)));
    EXPECT_TRUE(networks.isEmpty());
    EXPECT_EQ(exchange.missing(), QStringList({"network record", "operation records", "serial records"}));
}

// In a roll-out the messages go to the device's own address, and only what comes from
// there counts: another device's address answering with this MAC confirms nothing.
TEST_F(ConfigurationExchangeGroups, WithADeviceAddressItSendsThereAndHearsOnlyThat)
{
    ASSERT_TRUE(device.isValid());
    ToolNetworkOptions options = device.toolOptions();
    options.broadcast = QHostAddress("127.0.0.99"); // nothing may go there
    ToolSocket unicastSocket(options);
    ConfigurationExchange unicast(unicastSocket, Mac);
    unicast.setDeviceAddress(QHostAddress("127.0.0.2"));
    QSignalSpy completed(&unicast, &ConfigurationExchange::completed);
    ASSERT_TRUE(unicast.startWrite(twoPortSettings("00-11-22-33-44-55")));
    EXPECT_EQ(received(), "NOOUUA");
    const QByteArray apply = MacRequest{'a', Mac}.build();
    unicast.takeDatagram(apply, QHostAddress("127.0.0.3"));
    EXPECT_EQ(completed.count(), 0);
    unicast.takeDatagram(apply, QHostAddress("127.0.0.2"));
    EXPECT_EQ(completed.count(), 1);
}
