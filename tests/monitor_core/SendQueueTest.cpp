/*
 * Tests SendQueue, a first-in first-out queue of requests, and its text record. A record holds a
 * 20-character left-aligned address, a 5-character port, a 4-character byte count and then the raw
 * frame. queueRequest refuses anything such a record cannot hold, and takeOldest hands entries
 * back in arrival order and nothing once the queue is drained. parseRecord turns a record back
 * into its values and rejects malformed headers.
 */
#include "monitor/core/SendQueue.h"

#include <gtest/gtest.h>

namespace {
// This is the four-byte alive request, built with an explicit length so that its zero byte is
// kept.
const QByteArray AliveRequest("\x02\x88\x00\x03", 4);
}

TEST(SendQueue, AliveRequestForTwelveCharacterAddressMakesThe33CharacterRecord)
{
    SendQueue queue;
    ASSERT_TRUE(queue.queueRequest("192.168.0.10", 5001, AliveRequest));
    const std::optional<SendQueue::Record> request = queue.takeOldest();
    ASSERT_TRUE(request);
    const std::optional<QByteArray> record = SendQueue::makeRecord(request->address, request->port, request->frame);
    ASSERT_TRUE(record);
    // The 20 address characters, 5 for the port and 4 for the count give a 29-byte header, and the
    // frame adds 4 more.
    EXPECT_EQ(record->size(), 33);
    EXPECT_EQ(*record, QByteArray("192.168.0.10        5001 4   ") + AliveRequest);
}

TEST(SendQueue, RecordsLeaveOldestFirst)
{
    SendQueue queue;
    ASSERT_TRUE(queue.queueRequest("127.0.0.2", 4001, QByteArray("\x02\x10\x00\x03", 4)));
    ASSERT_TRUE(queue.queueRequest("127.0.0.3", 4002, QByteArray("\x02\x11\x01\x03", 4)));
    ASSERT_TRUE(queue.queueRequest("127.0.0.4", 4003, QByteArray("\x02\x99\x00\x03", 4)));
    EXPECT_EQ(queue.size(), 3);
    for (const char *address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        const auto parsed = queue.takeOldest();
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->address, address);
    }
    EXPECT_FALSE(queue.takeOldest());
    EXPECT_EQ(queue.size(), 0);
}

TEST(SendQueue, RecordParsesBackToItsValuesWithZeroBytesKept)
{
    // The explicit length keeps the inner and trailing zero bytes, and the count field lets
    // parseRecord restore them exactly.
    const QByteArray frame("\x02\x00\x00\x03\x00", 5);
    const auto record = SendQueue::makeRecord("127.0.0.1", 65535, frame);
    ASSERT_TRUE(record);
    const auto parsed = SendQueue::parseRecord(*record);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->address, "127.0.0.1");
    EXPECT_EQ(parsed->port, 65535);
    EXPECT_EQ(parsed->frame, frame);
}

TEST(SendQueue, RefusesWhatARecordCannotCarry)
{
    struct Case {
        const char *name;
        QString address;
        int port;
        QByteArray frame;
    };
    const Case cases[] = {
        {"address of 21 characters", QString(21, 'a'), 4000, AliveRequest},
        {"empty address", QString(), 4000, AliveRequest},
        {"address with a blank", "127.0.0.1 x", 4000, AliveRequest},
        {"negative port", "127.0.0.1", -1, AliveRequest},
        {"port beyond 65535", "127.0.0.1", 100000, AliveRequest},
        {"frame of 10000 bytes", "127.0.0.1", 4000, QByteArray(10000, 'x')},
    };
    for (const Case &c : cases) {
        SendQueue queue;
        // Each case breaks one field: an address over 20 characters, empty or with a blank, a port
        // below 0 or above 65535, or a frame whose length needs more than four count characters.
        EXPECT_FALSE(queue.queueRequest(c.address, c.port, c.frame)) << c.name;
        EXPECT_EQ(queue.size(), 0) << c.name;
    }
    SendQueue queue;
    EXPECT_TRUE(queue.queueRequest(QString(20, 'a'), 4000, AliveRequest)) << "exactly 20 characters fit";
}

TEST(SendQueue, MalformedRecordsParseToNothing)
{
    // Each malformed case below starts from this good record and spoils one header field. The
    // address is in columns 0–19, the port in 20–24 and the count in 25–28.
    const QByteArray good = *SendQueue::makeRecord("127.0.0.1", 4000, AliveRequest);
    struct Case {
        const char *name;
        QByteArray record;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"shorter than the header", good.left(28)},
        {"fewer frame bytes than the count", good.left(31)},
        {"blank address", QByteArray(20, ' ') + good.mid(20)},
        {"address not left-aligned", QByteArray(" 127.0.0.1          ") + good.mid(20)},
        {"port not a number", good.left(20) + "40x0 " + good.mid(25)},
        {"port with a gap", good.left(20) + "40 00" + good.mid(25)},
        {"port beyond 65535", good.left(20) + "99999" + good.mid(25)},
        {"blank port", good.left(20) + "     " + good.mid(25)},
        {"count not a number", good.left(25) + "-4  " + good.mid(29)},
        {"count beyond the bytes", good.left(25) + "9999" + good.mid(29)},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(SendQueue::parseRecord(c.record)) << c.name;
    EXPECT_TRUE(SendQueue::parseRecord(good));
}
