/*
 * Checks how a fleet lays out its simulated devices: distinct MACs, names and loopback addresses,
 * a spread of port counts, the same-address mode and the refusal of a monitor off loopback. It
 * also checks how a single SimDevice renders its port and identity text.
 */
#include "tests/sim/FleetTestSupport.h"

#include <QSet>

TEST_F(FleetTest, TwoHundredDevicesEachOnTheirOwnAddressWithDistinctIdentities)
{
    startFleet(defaultOptions(200));
    QSet<QString> macs, names, addresses;
    QSet<int> portCounts;
    for (int i = 1; i <= 200; ++i) {
        macs.insert(fleet->device(i).macText());
        names.insert(fleet->device(i).name());
        addresses.insert(fleet->agent(i).localAddress().toString());
        portCounts.insert(fleet->device(i).portCount());
        EXPECT_LE(fleet->device(i).name().toUtf8().size(), 32) << "fits the configuration tool's name field";
    }
    EXPECT_EQ(macs.size(), 200);
    EXPECT_EQ(names.size(), 200);
    EXPECT_EQ(addresses.size(), 200);
    // With 200 devices each on its own address, device i sits on 127.0.1.i, so the last one is
    // 127.0.1.200.
    EXPECT_TRUE(addresses.contains("127.0.1.200"));
    EXPECT_EQ(portCounts, QSet<int>({1, 2, 4, 8, 16}));
    int starts = 0;
    // Every device sends one start packet at power-on. receive returns empty after its timeout, so
    // the loop ends early if some never arrive.
    while (starts < 200 && receive())
        ++starts;
    EXPECT_EQ(starts, 200);
}

TEST_F(FleetTest, SameAddressPutsEveryDeviceOn127001WithItsOwnPort)
{
    FleetOptions options = defaultOptions(4);
    options.sameAddress = true;
    startFleet(options);
    QSet<quint16> ports;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(fleet->agent(i).localAddress(), QHostAddress(QHostAddress::LocalHost));
        EXPECT_EQ(fleet->device(i).network().ip, "127.0.0.1");
        ports.insert(fleet->agent(i).localPort());
    }
    EXPECT_EQ(ports.size(), 4);
}

TEST_F(FleetTest, RefusesAMonitorOutsideLoopback)
{
    FleetOptions options = defaultOptions(1);
    options.monitorAddress = QHostAddress("192.0.2.10");
    // The fleet is built, but start must fail and say why.
    Fleet badFleet(options, clock);
    QString error;
    EXPECT_FALSE(badFleet.start(&error));
    EXPECT_TRUE(error.contains("loopback"));
}

TEST(SimDevice, PortConfigTextNamesThePortFirst)
{
    SimDevice device(Fleet::macFor(7), "CB-2200", 2);
    SimPort settings = *device.port(2);
    settings.alias = "Scale";
    settings.operation = 7;
    // Numeric settings come back as names: operation 7 reads as UDP_Client and baud rate 10 as
    // 115200.
    settings.baudRate = 10;
    settings.sourcePort = 5002;
    device.port(2)->bytesSent = 99;
    device.setPortSettings(2, settings);
    const QString text = QString::fromUtf8(device.portConfigText(2));
    EXPECT_TRUE(text.startsWith("No=2,Name=Scale,Socket_No=5002,Protocol=UDP_Client,Interface=RS232,Baudrate=115200,"))
        << text.toStdString();
    EXPECT_EQ(device.port(2)->bytesSent, 99u) << "settings leave the counters alone";
    EXPECT_TRUE(device.portConfigText(0).isEmpty());
    EXPECT_TRUE(device.portConfigText(3).isEmpty());
    // macFor places the device number in the last byte, so device 7 prints as 02-CB-00-00-00-07.
    EXPECT_EQ(device.macDashedText(), "02-CB-00-00-00-07");
}

TEST(SimDevice, IdentityChangesAreAnnounced)
{
    SimDevice device(Fleet::macFor(1), "CB-1100", 1);
    int changes = 0;
    QObject::connect(&device, &SimDevice::identityChanged, [&] { ++changes; });
    device.setName("창고-01");
    device.setIp("127.0.1.9");
    device.setCorvanelIp("127.0.0.5");
    // Each of the three setters emits identityChanged once.
    EXPECT_EQ(changes, 3);
    const QByteArray text = device.deviceInfoText();
    EXPECT_TRUE(text.contains(QString("Name=창고-01,").toUtf8())) << "names travel as UTF-8";
    EXPECT_TRUE(text.contains(",IP=127.0.1.9,"));
    EXPECT_TRUE(text.contains(",Corvanel=127.0.0.5,"));
}
