#include "sim/logic/ToolAgent.h"
#include "tool/protocol/CodecError.h"
#include "tests/sim/FleetTestSupport.h"
#include "tool/protocol/DeviceAnnouncement.h"
#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareChecksum.h"
#include "tool/protocol/FirmwareMessage.h"
#include "tool/protocol/MacRequest.h"
#include "tool/protocol/NetworkRecord.h"
#include "tool/protocol/PortOperationRecord.h"
#include "tool/protocol/PortSerialRecord.h"
#include "tool/protocol/SearchRequest.h"
#include "tool/protocol/SetAddressMessage.h"

namespace {
// The fleet of FleetTest, a ToolAgent on 127.0.0.2 and the tool played by a socket on 127.0.0.1.
class ToolAgentTest : public FleetTest {
protected:
    // Held by pointer so SetUp can build it only once `startFleet` has made the fleet it wraps.
    std::unique_ptr<ToolAgent> agent;
    // Every answer the agent sends back arrives on this socket, so the tests read answers only
    // from here.
    QUdpSocket tool;

    void SetUp() override
    {
        FleetTest::SetUp();
        // Three devices, indexed 1 to 3 as every test below uses them.
        startFleet(defaultOptions(3));
        agent = std::make_unique<ToolAgent>(*fleet);
        QString error;
        // Port 0 lets the system pick a port; `send` reads it back through `localPort()`.
        ASSERT_TRUE(agent->open(QHostAddress("127.0.0.2"), 0, &error)) << error.toStdString();
        ASSERT_TRUE(tool.bind(QHostAddress("127.0.0.1"), 0));
    }

    // Requests go to the agent's shared address and port; tests that aim at a device's own address
    // call `writeDatagram` themselves.
    void send(const QByteArray &datagram) { tool.writeDatagram(datagram, QHostAddress("127.0.0.2"), agent->localPort()); }

    // Every answer that arrives until `count` have come (or none more within the wait).
    QList<QByteArray> answers(int count)
    {
        QList<QByteArray> got;
        while (got.size() < count) {
            // A datagram already queued is taken without waiting; otherwise the loop waits up to 3
            // s for one. A timeout returns fewer than `count`, which the callers' size assertions
            // then report.
            if (!tool.hasPendingDatagrams() && !QTest::qWaitFor([&] { return tool.hasPendingDatagrams(); }, 3000))
                break;
            got << tool.receiveDatagram().data();
        }
        return got;
    }

    // Every answer to requests the agent has finished with: waits until `handled` says the
    // agent has dealt with them all, then takes what is queued. Answers leave inside the
    // handling and loopback delivers at once, so nothing more is on its way and no test
    // waits out a time-out to learn that an answer never came.
    template <typename Predicate>
    QList<QByteArray> answersOnceHandled(Predicate handled)
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT only works in functions returning void;
        // on a timeout the test goes on with whatever is queued.
        EXPECT_TRUE(waitUntil(handled)) << "the agent never finished with the requests";
        QList<QByteArray> got;
        // Drains only what is already queued and never waits.
        while (tool.hasPendingDatagrams())
            got << tool.receiveDatagram().data();
        return got;
    }

    // A datagram that fails to decode is recorded as a failure and left out, so `found` may be
    // shorter than `expected`.
    QList<DeviceAnnouncement> search(int expected)
    {
        send(SearchRequest::build());
        QList<DeviceAnnouncement> found;
        for (const QByteArray &bytes : answers(expected)) {
            const auto a = DeviceAnnouncement::read(bytes);
            EXPECT_TRUE(a.has_value());
            if (a)
                found << *a;
        }
        return found;
    }

    // `index` is 1-based, like every `fleet->device` call here.
    QString mac(int index) { return fleet->device(index).macDashedText(); }
};
} // namespace

TEST_F(ToolAgentTest, EveryDeviceAnswersASearchOnce)
{
    // Answers are compared by position, so this relies on devices announcing in index order.
    const auto found = search(3);
    ASSERT_EQ(found.size(), 3);
    for (int i = 1; i <= 3; ++i) {
        const SimDevice &d = fleet->device(i);
        EXPECT_EQ(found[i - 1].macText, d.macDashedText());
        EXPECT_EQ(found[i - 1].name, d.name());
        EXPECT_EQ(found[i - 1].ip, d.network().ip);
        // The announcement carries at most 20 characters of the model.
        EXPECT_EQ(found[i - 1].model, d.model().left(20));
    }
    EXPECT_EQ(agent->statistics().searches, 1);
}

TEST_F(ToolAgentTest, SetAddressChangesOnlyTheNamedDevice)
{
    // Device 1 is kept as it was, to show that only the named MAC changes.
    const SimNetwork before = fleet->device(1).network();
    // The MAC picks device 2. The test checks ip, mask, corvanelIp and name, but not the third
    // address.
    send(SetAddressMessage{mac(2), "127.0.0.77", "127.0.0.1", "255.255.0.0", "127.0.0.9", "Renamed"}.build());
    // No answer is read here; the test polls the device until the rename shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fleet->device(2).name() == "Renamed"; }, 3000));
    EXPECT_EQ(fleet->device(2).name(), "Renamed");
    EXPECT_EQ(fleet->device(2).network().ip, "127.0.0.77");
    EXPECT_EQ(fleet->device(2).network().mask, "255.255.0.0");
    EXPECT_EQ(fleet->device(2).network().corvanelIp, "127.0.0.9");
    EXPECT_EQ(fleet->device(1).network().ip, before.ip);
    // The later search announces the new address at device 2's position.
    const auto found = search(3);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[1].ip, "127.0.0.77");
}

TEST_F(ToolAgentTest, ANameCutInsideACharacterKeepsItsWholeCharacters)
{
    // Eleven three-byte characters cut to 32 bytes (as an older tool sent them): the
    // device keeps ten.
    const QByteArray cutName = QString(11, QChar(0xD55C)).toUtf8().left(32);
    const QString kept(10, QChar(0xD55C));
    QByteArray setAddress = SetAddressMessage{mac(2), "127.0.0.77", "127.0.0.1", "255.255.0.0", "127.0.0.9", "x"}.build();
    // Overwrites the 32-byte span at offset 24 that holds the name "x". The length is unchanged,
    // so the message keeps its size.
    setAddress.replace(24, 32, cutName);
    send(setAddress);
    // The test waits on the IP, because the name itself is what is under test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fleet->device(2).network().ip == "127.0.0.77"; }, 3000));
    EXPECT_EQ(fleet->device(2).name(), kept);

    // Device 3's current network record becomes the base of the write, so only its name changes.
    send(MacRequest{'N', mac(3)}.build());
    auto record = NetworkRecord::read(answers(1).value(0));
    ASSERT_TRUE(record.has_value());
    // The answer came back as 'n'; the upper-case letter turns it back into a write.
    record->letter = 'N';
    record->name = "x";
    QByteArray network = record->build();
    // In the network record the name span starts at byte 25; the 81-byte checks further down use
    // the same offset.
    network.replace(25, 32, cutName);
    send(network);
    // Network writes wait for the apply request, so the name only changes after this.
    send(MacRequest{'A', mac(3)}.build());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fleet->device(3).name() == kept; }, 3000));
    EXPECT_EQ(fleet->device(3).name(), kept);
}

TEST_F(ToolAgentTest, ReadRequestsAnswerOneRecordPerPort)
{
    const int ports = fleet->device(3).portCount();
    send(MacRequest{'N', mac(3)}.build());
    const auto network = answers(1);
    ASSERT_EQ(network.size(), 1);
    const auto record = NetworkRecord::read(network[0]);
    ASSERT_TRUE(record.has_value());
    // The answer uses the request letter in lower case.
    EXPECT_EQ(record->letter, 'n');
    EXPECT_EQ(record->portCount, ports);
    EXPECT_EQ(record->name, fleet->device(3).name());

    send(MacRequest{'O', mac(3)}.build());
    // An 'O' request yields one record per port. The last one has index `ports - 1`, so port
    // indexes count from 0.
    const auto operations = answers(ports);
    ASSERT_EQ(operations.size(), ports);
    PortOperationRecord op;
    ASSERT_TRUE(PortOperationRecord::read(operations.last(), op));
    EXPECT_EQ(op.letter, 'o');
    EXPECT_EQ(op.portIndex, ports - 1);

    send(MacRequest{'U', mac(3)}.build());
    EXPECT_EQ(answers(ports).size(), ports);
}

TEST_F(ToolAgentTest, WrittenRecordsAndApply)
{
    // Port index 0 of device 1.
    PortSerialRecord serial{'U', mac(1), 0, "RS485E", "115200", "7", "2", "Even", "RTS/CTS"};
    send(serial.build());
    send(MacRequest{'A', mac(1)}.build());
    // The write itself gets no answer; otherwise this single answer would be the write's rather
    // than the 'a' checked below.
    const auto applied = answers(1);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(MacRequest::read(applied[0]), (MacRequest{'a', mac(1)}));

    send(MacRequest{'U', mac(1)}.build());
    const auto records = answers(fleet->device(1).portCount());
    ASSERT_FALSE(records.isEmpty());
    PortSerialRecord read;
    ASSERT_TRUE(PortSerialRecord::read(records[0], read));
    // The read-back record equals the written one except for the letter's case.
    serial.letter = 'u';
    EXPECT_EQ(read, serial);
}

TEST_F(ToolAgentTest, WritesAreStagedUntilTheApplyRequest)
{
    send(MacRequest{'N', mac(2)}.build());
    auto network = NetworkRecord::read(answers(1).value(0));
    ASSERT_TRUE(network.has_value());
    network->letter = 'N';
    network->name = "Staged";
    network->ip = "127.0.0.66";
    send(network->build());
    // Port index 1 in the record is `port(2)` on the device, as the checks after the apply show.
    PortOperationRecord op{'O', mac(2), 1, "UDP_Client", "5000", "Staged", "Modem", "127.0.0.9", "6000", "1", "2", true};
    send(op.build());

    // Not applied yet: a read and a search still show the old values.
    send(MacRequest{'N', mac(2)}.build());
    // Read before the apply: it must still show the old name.
    auto before = NetworkRecord::read(answers(1).value(0));
    ASSERT_TRUE(before.has_value());
    EXPECT_NE(before->name, "Staged");
    EXPECT_TRUE(agent->hasStagedWrites(2));
    // The port's operation does not yet have the value it takes after the apply.
    EXPECT_NE(fleet->device(2).port(2)->operation, 7);

    send(MacRequest{'A', mac(2)}.build());
    // Byte 1 of an answer is its letter.
    ASSERT_EQ(answers(1).value(0)[1], 'a');
    EXPECT_FALSE(agent->hasStagedWrites(2));
    EXPECT_EQ(fleet->device(2).name(), "Staged");
    EXPECT_EQ(fleet->device(2).network().ip, "127.0.0.66");
    EXPECT_EQ(fleet->device(2).port(2)->operation, 7);
    EXPECT_EQ(fleet->device(2).port(2)->alias, "Staged");
    // The search announces what the network record now holds.
    const auto found = search(3);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[1].name, "Staged");
    EXPECT_EQ(found[1].ip, "127.0.0.66");
}

TEST_F(ToolAgentTest, ASearchOnADevicesOwnAddressFindsOnlyThatDevice)
{
    QString error;
    // Each device also listens on its own address at the agent's port.
    ASSERT_TRUE(agent->openDeviceAddresses(agent->localPort(), &error)) << error.toStdString();
    // Sent to device 2's own address rather than to the agent's shared one.
    tool.writeDatagram(SearchRequest::build(), fleet->agent(2).localAddress(), agent->localPort());
    // Waits on the search counter instead of a timeout, then takes what is queued.
    const auto got = answersOnceHandled([&] { return agent->statistics().searches == 1; });
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(DeviceAnnouncement::read(got[0])->macText, mac(2));
}

TEST_F(ToolAgentTest, TheDropShareLosesToolAnswersToo)
{
    // A share of 1.0 makes device 1 drop every answer.
    fleet->agent(1).setDropShare(1.0);
    send(MacRequest{'N', mac(1)}.build());
    send(MacRequest{'N', mac(2)}.build());
    const auto got = answersOnceHandled(
        [&] { return fleet->agent(1).statistics().answersDropped == 1 && agent->statistics().answers == 1; });
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(NetworkRecord::read(got[0])->macText, mac(2));
    EXPECT_EQ(fleet->agent(1).statistics().answersDropped, 1);
}

TEST_F(ToolAgentTest, FirmwareTransferIsAcceptedBlockByBlock)
{
    // 300 bytes; `i * 7` wraps within a char.
    QByteArray file;
    for (int i = 0; i < 300; ++i)
        file.append(char(i * 7));
    quint64 block = 0;
    // 300 bytes in 128-byte blocks gives blocks 0, 1 and 2 (128, 128 and 44 bytes). `block` ends
    // at 3, which the end message carries.
    for (int offset = 0; offset < file.size(); offset += 128, ++block) {
        const QByteArray data = file.mid(offset, 128);
        send(FirmwareMessage::block(mac(2), block, data, FirmwareChecksum::of(data)).build());
        const auto answer = answers(1);
        ASSERT_EQ(answer.size(), 1);
        const auto parsed = FirmwareAnswer::read(answer[0]);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_FALSE(parsed->refuses(block));
    }
    // The end message carries the block count (3), the total size (300) and the checksum of the
    // whole file.
    send(FirmwareMessage::end(mac(2), block, file.size(), FirmwareChecksum::of(file)).build());
    const auto end = answers(1);
    ASSERT_EQ(end.size(), 1);
    EXPECT_EQ(FirmwareAnswer::read(end[0])->status, 0);

    // A wrong checksum in the end message is refused.
    send(FirmwareMessage::end(mac(2), 0, 0, 1234).build());
    EXPECT_TRUE(FirmwareAnswer::read(answers(1).value(0))->refuses(0));
}

TEST_F(ToolAgentTest, SilentDevicesUnknownMacsAndMalformedDatagramsGetNoAnswer)
{
    // Answers come back in order, so an apply answer from device 2 marks the end of
    // whatever the datagrams before it caused.
    const auto untilSentinel = [&] {
        // Sends an apply request to device 2 and collects every answer that comes before its 'a'.
        send(MacRequest{'A', mac(2)}.build());
        QList<QByteArray> before;
        // `value(0)` of an empty list is an empty array, so a 3 s silence ends the loop and
        // reports a failure.
        for (QByteArray bytes = answers(1).value(0); !bytes.isEmpty(); bytes = answers(1).value(0)) {
            if (bytes[1] == 'a')
                return before;
            before << bytes;
        }
        ADD_FAILURE() << "no sentinel answer";
        return before;
    };
    // Device 1 stops answering.
    fleet->executeCommand("silent 1");
    send(SearchRequest::build());
    // Three devices with one silent gives two announcements before the sentinel.
    EXPECT_EQ(untilSentinel().size(), 2);

    // No device has this MAC.
    send(MacRequest{'N', "02-00-00-00-00-99"}.build());
    send(MacRequest{'N', mac(1)}.build());     // silent
    // Five bytes are too short for any request.
    send(QByteArray("\x02N\x01\x02\x03", 5));  // short
    // The last byte is replaced, which removes the closing byte.
    send(MacRequest{'N', mac(2)}.build().chopped(1) + "x"); // no ETX
    EXPECT_TRUE(untilSentinel().isEmpty());
    // Two unknowns: the unknown MAC and the silent device's request. The short datagram and the
    // one with no closing byte are the two malformed.
    EXPECT_EQ(agent->statistics().unknown, 2);
    EXPECT_EQ(agent->statistics().malformed, 2);
}

TEST(ToolAgentOpen, RefusesAnAddressOutsideLoopback)
{
    FakeClock clock;
    // The fleet is never started; `open` refuses on the address alone.
    Fleet fleet(FleetOptions{}, clock);
    ToolAgent agent(fleet);
    QString error;
    // Not a loopback address, so `open` fails with an error that mentions loopback.
    EXPECT_FALSE(agent.open(QHostAddress("192.0.2.1"), 0, &error));
    EXPECT_TRUE(error.contains("loopback"));
}

namespace {
// A fleet started with the test's own options, its ToolAgent on 127.0.0.2 and the tool
// played by a socket on 127.0.0.1.
class ToolAgentOptionsTest : public FleetTest {
protected:
    std::unique_ptr<ToolAgent> agent;
    QUdpSocket tool;

    // Same order as ToolAgentTest's SetUp, but with options each test chooses.
    void startWith(const FleetOptions &options)
    {
        startFleet(options);
        agent = std::make_unique<ToolAgent>(*fleet);
        QString error;
        ASSERT_TRUE(agent->open(QHostAddress("127.0.0.2"), 0, &error)) << error.toStdString();
        ASSERT_TRUE(tool.bind(QHostAddress("127.0.0.1"), 0));
    }

    // Sends a request and takes up to `count` answers.
    QList<QByteArray> ask(const QByteArray &request, int count)
    {
        tool.writeDatagram(request, QHostAddress("127.0.0.2"), agent->localPort());
        QList<QByteArray> got;
        // Stops at `count` answers or at the first 2 s with none.
        while (got.size() < count && QTest::qWaitFor([&] { return tool.hasPendingDatagrams(); }, 2000))
            got << tool.receiveDatagram().data();
        return got;
    }
};
} // namespace

TEST_F(ToolAgentOptionsTest, ADeviceWithoutPortsAndOneWithBadChoices)
{
    FleetOptions options = defaultOptions(2);
    // Device 1 has no ports at all.
    options.portCounts.push_back({"1", 0});
    // Device 2 is chosen by its MAC in colon-separated hex.
    options.badChoices.push_back(QString::fromLatin1(Fleet::macFor(2).toHex(':')));
    startWith(options);
    EXPECT_EQ(fleet->device(1).portCount(), 0);
    const auto network = NetworkRecord::read(ask(MacRequest{'N', fleet->device(1).macDashedText()}.build(), 1).value(0));
    ASSERT_TRUE(network.has_value());
    EXPECT_EQ(network->portCount, 0);
    EXPECT_TRUE(fleet->device(2).answersBadChoice());
    const auto ops = ask(MacRequest{'O', fleet->device(2).macDashedText()}.build(), 2);
    ASSERT_EQ(ops.size(), 2);
    PortOperationRecord op;
    // The reader throws CodecError on device 2's operation record.
    EXPECT_THROW(PortOperationRecord::read(ops[0], op), CodecError);
    const auto bad = ask(MacRequest{'N', fleet->device(2).macDashedText()}.build(), 1).value(0);
    // The network answer keeps its full 81 bytes.
    ASSERT_EQ(bad.size(), 81);
    EXPECT_EQ(quint8(bad[68]), 2);
}

TEST_F(ToolAgentOptionsTest, ADeviceThatRepeatsItsAnswersSendsEachOneTwice)
{
    FleetOptions options = defaultOptions(2);
    // Device 2 sends every answer twice.
    options.repeatedAnswers.push_back("2");
    startWith(options);
    EXPECT_FALSE(fleet->device(1).repeatsAnswers());
    EXPECT_TRUE(fleet->device(2).repeatsAnswers());
    // Three answers to a search: device 1 once, device 2 twice; then two to one firmware block.
    const QList<QByteArray> announcements = ask(SearchRequest::build(), 3);
    ASSERT_EQ(announcements.size(), 3);
    QStringList macs;
    for (const QByteArray &bytes : announcements)
        macs << DeviceAnnouncement::read(bytes)->macText;
    // Sorted, because the order in which the two devices answer is not fixed.
    macs.sort();
    EXPECT_EQ(macs, (QStringList{fleet->device(1).macDashedText(), fleet->device(2).macDashedText(),
                                 fleet->device(2).macDashedText()}));
    const QByteArray data(10, 'x');
    const QList<QByteArray> answers =
        ask(FirmwareMessage::block(fleet->device(2).macDashedText(), 0, data, FirmwareChecksum::of(data)).build(), 2);
    ASSERT_EQ(answers.size(), 2);
    // The repeat is byte for byte the same as the first answer.
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(FirmwareAnswer::read(answers[0])->status, 0);
}

TEST_F(ToolAgentOptionsTest, NamesAndAliasesAreTheBytesTheOptionsGive)
{
    FleetOptions options = defaultOptions(2);
    // The name holds control bytes and is stored exactly as given.
    options.names.push_back({"1", 0, "\x1B]0;title\x07Kiln\r"});
    options.aliases.push_back({"2", 2, "caf\xE9"});
    startWith(options);
    const QByteArray network = ask(MacRequest{'N', fleet->device(1).macDashedText()}.build(), 1).value(0);
    ASSERT_EQ(network.size(), 81);
    // The 15 name bytes are padded with 17 zero bytes to fill the 32-byte field.
    EXPECT_EQ(network.mid(25, 32), QByteArray("\x1B]0;title\x07Kiln\r") + QByteArray(17, '\0'));
    const auto ops = ask(MacRequest{'O', fleet->device(2).macDashedText()}.build(), 2);
    ASSERT_EQ(ops.size(), 2);
    // The alias field is 16 bytes at offset 12. Port 2 has the alias from the options; port 1
    // keeps "Port01".
    EXPECT_EQ(ops[1].mid(12, 16), QByteArray("caf\xE9") + QByteArray(12, '\0'));
    EXPECT_EQ(ops[0].mid(12, 16), QByteArray("Port01") + QByteArray(10, '\0'));
    // The monitor hears the same bytes.
    EXPECT_TRUE(fleet->device(2).portConfigText(2).contains(",Name=caf\xE9,"));

    FleetOptions beyond = defaultOptions(2);
    // Port 3 is beyond what device 1 has, so `start` fails and names the port.
    beyond.aliases.push_back({"1", 3, "x"});
    // Reuses the fixture's clock for this second fleet.
    Fleet noPort(beyond, clock);
    QString error;
    EXPECT_FALSE(noPort.start(&error));
    EXPECT_TRUE(error.contains("no port 3")) << error.toStdString();
}

class ToolAgentFirmwareTest : public ToolAgentTest {
protected:
    // A 300-byte image; a test may clear it before `upgrade`.
    QByteArray file = [] {
        QByteArray f;
        for (int i = 0; i < 300; ++i)
            f.append(char(i * 7));
        return f;
    }();

    // The status of the answer to each message of an upgrade (-1: none within `waitMs`).
    // Blocks keep going after a refusal or silence, as a test of the device alone.
    QList<int> upgrade(const QString &target, int waitMs = 500)
    {
        QList<int> statuses;
        const auto take = [&] {
            // -1 marks no answer within `waitMs`; -2 below marks an answer that did not decode.
            if (!tool.hasPendingDatagrams() && !QTest::qWaitFor([&] { return tool.hasPendingDatagrams(); }, waitMs)) {
                statuses << -1;
                return;
            }
            const auto a = FirmwareAnswer::read(tool.receiveDatagram().data());
            statuses << (a ? a->status : -2);
        };
        quint64 block = 0;
        // Every block is sent whatever the previous answer was.
        for (int offset = 0; offset < file.size(); offset += 128, ++block) {
            const QByteArray data = file.mid(offset, 128);
            send(FirmwareMessage::block(target, block, data, FirmwareChecksum::of(data)).build());
            take();
        }
        send(FirmwareMessage::end(target, block, file.size(), FirmwareChecksum::of(file)).build());
        take();
        return statuses;
    }

    void setFaults(const std::vector<FleetOptions::FirmwareFault> &faults)
    {
        QString error;
        ASSERT_TRUE(agent->setFirmwareFaults(faults, &error)) << error.toStdString();
    }
};

TEST_F(ToolAgentFirmwareTest, ASuccessfulUpgradeRaisesTheAnnouncedVersion)
{
    const QString before = fleet->device(2).firmwareVersion();
    // Three blocks and the end, each answered with 0.
    EXPECT_EQ(upgrade(mac(2)), (QList<int>{0, 0, 0, 0}));
    // After a successful upgrade, the device's version is `nextVersion` of the one it had before.
    EXPECT_EQ(fleet->device(2).firmwareVersion(), ToolAgent::nextVersion(before));
    EXPECT_NE(fleet->device(2).firmwareVersion(), before);
    const auto found = search(3);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[1].version, fleet->device(2).firmwareVersion());
    // Device 1 did not take part and keeps its version.
    EXPECT_EQ(found[0].version, before); // the others keep theirs
}

TEST_F(ToolAgentFirmwareTest, FaultsMakeTheReceiverMisbehave)
{
    using Kind = FleetOptions::FirmwareFault::Kind;
    // Device 1 goes silent at block 1, device 2 refuses block 2, and device 3 refuses only the
    // end.
    setFaults({{"1", Kind::SilentAtBlock, 1}, {"2", Kind::RefuseBlock, 2}, {"3", Kind::RefuseEnd, 0}});
    const QString v1 = fleet->device(1).firmwareVersion();
    // Silent at block 1: the later blocks are out of order, so the end is refused too.
    EXPECT_EQ(upgrade(mac(1), 300), (QList<int>{0, -1, 1, 1}));
    // Once block 2 is refused, the end is refused too.
    EXPECT_EQ(upgrade(mac(2)), (QList<int>{0, 0, 1, 1}));
    EXPECT_EQ(upgrade(mac(3)), (QList<int>{0, 0, 0, 1}));
    EXPECT_EQ(fleet->device(1).firmwareVersion(), v1);
}

TEST_F(ToolAgentFirmwareTest, CompletionCanTakeItsTime)
{
    setFaults({{"2", FleetOptions::FirmwareFault::Kind::CompleteAfter, 600}});
    // The end answer comes after 600 ms, past the 200 ms wait, so it shows as -1. `answers` then
    // waits up to 3 s and gets it late.
    EXPECT_EQ(upgrade(mac(2), 200), (QList<int>{0, 0, 0, -1}));
    const auto late = answers(1);
    ASSERT_EQ(late.size(), 1);
    EXPECT_EQ(FirmwareAnswer::read(late[0])->status, 0);
}

TEST_F(ToolAgentFirmwareTest, AnEmptyImageOrAnUnknownDeviceIsRefused)
{
    file.clear();
    // With no data there are no blocks; the lone end message (0 blocks, 0 bytes) is refused.
    EXPECT_EQ(upgrade(mac(1)), (QList<int>{1}));
    QString error;
    // `setFirmwareFaults` checks its device selectors and fails on one that picks no device.
    EXPECT_FALSE(agent->setFirmwareFaults({{"9", FleetOptions::FirmwareFault::Kind::RefuseEnd, 0}}, &error));
    EXPECT_TRUE(error.contains("no device \"9\"")) << error.toStdString();
}

TEST(ToolAgentVersion, NextVersion)
{
    EXPECT_EQ(ToolAgent::nextVersion("2.4.1"), "2.4.2");
    // The last part grows as a number, so 9 becomes 10.
    EXPECT_EQ(ToolAgent::nextVersion("2.4.9"), "2.4.10");
    // A last part that is not a number is kept, and ".1" is appended.
    EXPECT_EQ(ToolAgent::nextVersion("2.1.07b"), "2.1.07b.1");
}

TEST_F(ToolAgentOptionsTest, ASlowDeviceAnswersLateAndTheOthersAtOnce)
{
    FleetOptions options = defaultOptions(2);
    options.slowAnswers.push_back({"127.0.1.2", 300});
    startWith(options);
    EXPECT_EQ(fleet->device(1).toolAnswerDelayMs(), 0);
    EXPECT_EQ(fleet->device(2).toolAnswerDelayMs(), 300);
    QElapsedTimer took;
    took.start();
    const QList<QByteArray> announcements = ask(SearchRequest::build(), 2);
    ASSERT_EQ(announcements.size(), 2);
    // The quick one first, the slow one no sooner than its delay.
    EXPECT_EQ(DeviceAnnouncement::read(announcements[0])->macText, fleet->device(1).macDashedText());
    EXPECT_EQ(DeviceAnnouncement::read(announcements[1])->macText, fleet->device(2).macDashedText());
    // The slow device's answer arrives no sooner than its 300 ms delay.
    EXPECT_GE(took.elapsed(), 300);
}

// On its own address a device is a device: it takes what carries its MAC and answers
// from that address; a message for another device is not its business.
TEST_F(ToolAgentOptionsTest, OnItsOwnAddressADeviceTakesOnlyItsOwnMac)
{
    startWith(defaultOptions(3));
    QString error;
    ASSERT_TRUE(agent->openDeviceAddresses(agent->localPort(), &error)) << error.toStdString();
    const QHostAddress second = fleet->agent(2).localAddress();
    // Device N's own address is 127.0.1.N.
    EXPECT_EQ(second, QHostAddress("127.0.1.2"));
    const QByteArray data(10, 'x');
    const auto block = [&](int device) {
        return FirmwareMessage::block(fleet->device(device).macDashedText(), 0, data, FirmwareChecksum::of(data)).build();
    };
    // Carries device 3's MAC but goes to device 2's address, so it is counted as unknown and gets
    // no answer.
    tool.writeDatagram(block(3), second, agent->localPort());
    tool.writeDatagram(block(2), second, agent->localPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.hasPendingDatagrams(); }, 2000));
    const QNetworkDatagram answer = tool.receiveDatagram();
    EXPECT_EQ(answer.senderAddress(), second);
    // The answer carries the MAC's six bytes from offset 2.
    EXPECT_EQ(answer.data().mid(2, 6), fleet->device(2).mac());
    EXPECT_FALSE(QTest::qWaitFor([&] { return tool.hasPendingDatagrams(); }, 200)) << "device 2 answered for device 3";
    EXPECT_EQ(agent->statistics().unknown, 1);
}

TEST_F(ToolAgentOptionsTest, FaultsPickADeviceByItsAddress)
{
    startWith(defaultOptions(3));
    // 0 means no device, because device indexes start at 1.
    EXPECT_EQ(fleet->findDevice("127.0.1.3"), 3);
    EXPECT_EQ(fleet->findDevice("127.0.1.4"), 0);
    EXPECT_TRUE(Fleet::selects("127.0.1.2", 2));
    EXPECT_FALSE(Fleet::selects("127.0.1.2", 3));
    QString error;
    ASSERT_TRUE(agent->setFirmwareFaults({{"127.0.1.3", FleetOptions::FirmwareFault::Kind::RefuseBlock, 0}}, &error));
    EXPECT_FALSE(agent->setFirmwareFaults({{"127.0.1.9", FleetOptions::FirmwareFault::Kind::RefuseEnd, 0}}, &error));
    const QByteArray data(10, 'x');
    const auto statusOf = [&](int device) {
        const auto answers =
            ask(FirmwareMessage::block(fleet->device(device).macDashedText(), 0, data, FirmwareChecksum::of(data)).build(), 1);
        return answers.isEmpty() ? -1 : int(FirmwareAnswer::read(answers[0])->status);
    };
    EXPECT_EQ(statusOf(2), 0);
    // Device 3 refuses block 0 with status 1.
    EXPECT_EQ(statusOf(3), 1);
}
