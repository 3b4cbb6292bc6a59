/*
 * Tests SocketTable and WindowSlots. SocketTable is a fixed array of device records, indexed 0 to
 * 200, that find() searches by address. WindowSlots is a 200-entry array of window pointers in
 * which take() hands out the first free entry. wipe() clears one record's device fields and
 * reset() clears every record. Slots are freed by release(), by clear(), or when a QObject window
 * is destroyed.
 */
#include "monitor/core/SocketTable.h"
#include "monitor/core/WindowLinks.h"
#include "monitor/core/WindowSlots.h"

#include <gtest/gtest.h>

TEST(SocketTable, RecordsStartWithTheirInitialValues)
{
    SocketTable table;
    const TBindArray &r = table.at(200);
    EXPECT_TRUE(r.Mac.isEmpty());
    EXPECT_EQ(r.PortSoundState, QString(32, '0'));
    EXPECT_EQ(r.PeerPort, 0);
    EXPECT_EQ(r.ScopeWindow, nullptr);
    // Valid indexes run from 0 to 200, which is 201 records, and at() throws std::out_of_range
    // outside them.
    EXPECT_THROW(table.at(201), std::out_of_range);
    EXPECT_THROW(table.at(-1), std::out_of_range);
}

TEST(SocketTable, FindLooksAtTheFirstTwoHundredRecordsOnly)
{
    SocketTable table;
    table.at(7).Mac = "0011223344AA";
    table.at(9).Mac = "0011223344AA";
    table.at(200).Mac = "AABBCCDDEEFF";
    // Index 200 lies outside the search, and of two equal records the lower index is returned. The
    // match is exact and case-sensitive.
    EXPECT_EQ(table.find("0011223344AA"), 7);
    EXPECT_EQ(table.find("0011223344aa"), -1);
    EXPECT_EQ(table.find("0011223344"), -1) << "equality, not containment";
    EXPECT_EQ(table.find("AABBCCDDEEFF"), -1);
    EXPECT_EQ(table.find(""), -1) << "free records are no device";
}

TEST(SocketTable, WipeAndReset)
{
    SocketTable table;
    TBindArray &r = table.at(3);
    r.Group = "G";
    r.Mac = "0011223344AA";
    r.PeerIp = "127.0.0.1";
    r.PeerPort = 5000;
    r.UpPending = 1;
    r.DownAnnounced = 1;
    r.PortSoundState[2] = '2';
    table.wipe(3);
    EXPECT_TRUE(r.Mac.isEmpty());
    EXPECT_TRUE(r.PeerIp.isEmpty());
    EXPECT_EQ(r.PeerPort, 0);
    EXPECT_EQ(r.UpPending, 0);
    EXPECT_EQ(r.DownAnnounced, 0);
    // wipe() clears the connection fields but keeps the group. Only reset() restores every field,
    // including the group and the sound states.
    EXPECT_EQ(r.Group, "G");
    EXPECT_EQ(table.find("0011223344AA"), -1);
    table.reset();
    EXPECT_TRUE(table.at(3).Group.isEmpty());
    EXPECT_EQ(table.at(3).PortSoundState, QString(32, '0'));
}

namespace {
class FakeList : public DeviceListLink {
public:
    void closeRequest() override {}
};
} // namespace

TEST(WindowSlots, TakeFirstFreeReleaseAndFull)
{
    WindowSlots<DeviceListLink> listSlots;
    FakeList a, b, c;
    EXPECT_EQ(listSlots.take(&a), 0);
    EXPECT_EQ(listSlots.take(&b), 1);
    listSlots.release(&a);
    EXPECT_EQ(listSlots.at(0), nullptr);
    EXPECT_EQ(listSlots.take(&c), 0) << "first free from 0";
    EXPECT_EQ(listSlots.count(), 2);
    EXPECT_EQ(listSlots.at(-1), nullptr);
    EXPECT_EQ(listSlots.at(200), nullptr);
    EXPECT_EQ(listSlots.take(nullptr), -1);

    std::vector<FakeList> many(200);
    int taken = 0;
    for (FakeList &w : many)
        taken += listSlots.take(&w) >= 0 ? 1 : 0;
    // Slots 0 and 1 are already taken, so only 198 of the 200 windows get a slot, and the rest get
    // -1.
    EXPECT_EQ(taken, 198);
    EXPECT_EQ(listSlots.count(), 200);
    EXPECT_EQ(listSlots.at(0), &c) << "a full array overwrites nothing";
    EXPECT_EQ(listSlots.at(1), &b);
    listSlots.clear();
    EXPECT_EQ(listSlots.count(), 0);
}

namespace {
// This window also derives from QObject, unlike FakeList, for the destruction test below.
class ListWindow : public QObject, public DeviceListLink {
public:
    void closeRequest() override {}
};
} // namespace

TEST(WindowSlots, AWindowDestroyedWithoutReleasingItsEntryLeavesItEmpty)
{
    WindowSlots<DeviceListLink> listSlots;
    auto *gone = new ListWindow;
    ListWindow kept;
    EXPECT_EQ(listSlots.take(gone), 0);
    EXPECT_EQ(listSlots.take(&kept), 1);
    delete gone;
    EXPECT_EQ(listSlots.at(0), nullptr) << "never a dangling window";
    EXPECT_EQ(listSlots.count(), 1);
    ListWindow next;
    EXPECT_EQ(listSlots.take(&next), 0) << "the entry is free again";
}
