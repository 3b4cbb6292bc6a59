#include "tests/monitor_core/EngineFixture.h"

#include "monitor/core/DeviceTable.h"

#include <QRandomGenerator>

// Whatever the network sends, the monitor keeps running: every datagram is either
// handled or dropped and counted, nothing is read out of bounds, and the files it
// writes afterwards still load.
class MalformedInput : public EngineTest {};

TEST_F(MalformedInput, RandomDatagramsAreHandledOrDroppedAndTheFilesStillLoad)
{
    QRandomGenerator random(20070509);
    const quint8 commands[] = {0xFF, 0x10, 0x11, 0x30, 0x40, 0x70, 0x71, 0x72, 0x88, 0x00, 0x5A, 0xFE};
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        QByteArray datagram;
        const int shape = random.bounded(4);
        if (shape == 0) {
            // Anything at all, short ones included.
            const int size = random.bounded(40);
            for (int b = 0; b < size; ++b)
                datagram.append(char(random.bounded(256)));
        } else {
            // A frame from one of a few devices with a random command, port, length field and payload.
            QByteArray mac = QByteArray::fromHex("001122334400");
            mac[5] = char(random.bounded(6));
            QByteArray payload;
            const int size = random.bounded(shape == 1 ? 8 : 120);
            for (int b = 0; b < size; ++b)
                payload.append(shape == 3 ? char(" =,;NoPrtsIPame0123\r\n\xEB\xB3"[random.bounded(22)]) : char(random.bounded(256)));
            if (shape == 3)
                payload.prepend("Name=");
            datagram = deviceFrame(mac, commands[random.bounded(int(sizeof commands))], quint8(random.bounded(20)), payload);
            if (random.bounded(4) == 0) {
                datagram[9] = char(random.bounded(256)); // a length field that lies
                datagram[10] = char(random.bounded(256));
            }
            if (random.bounded(8) == 0)
                datagram.truncate(random.bounded(datagram.size() + 1));
        }
        receive(datagram);
    }
    const Engine::Counters &c = engine->counters();
    EXPECT_EQ(c.received, quint64(count));
    EXPECT_EQ(c.handled + c.dropped, c.received);
    EXPECT_GT(c.handled, 0u);
    EXPECT_GT(c.dropped, 0u);

    // The tree update and sweeps run over whatever landed in the tables.
    engine->TreeTimerTimer();
    for (int i = 0; i < 3; ++i)
        engine->CheckTimerTimer();
    while (engine->aliveSweepRunning())
        engine->AliveRcvChkTimerTimer();

    // Saved and loaded again: same devices, same labels.
    DeviceTable before = engine->deviceTable();
    restart();
    for (int row = 0; row < DeviceTable::MaxRows; ++row)
        for (int column : {int(DeviceTable::Group), int(DeviceTable::Mac), int(DeviceTable::Name), int(DeviceTable::DisplayName)}) {
            const QString was = before.cell(row, column).trimmed();
            EXPECT_EQ(cell(row, column).trimmed(), was) << "row " << row << " column " << column;
        }
}
