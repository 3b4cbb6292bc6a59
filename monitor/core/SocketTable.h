#pragma once

#include "monitor/core/TBindArray.h"

#include <array>

// The socket table: record r belongs to device row r. There is one record more
// than the device table has rows; lookups never examine the last one.
class SocketTable {
public:
    static constexpr int RecordCount = 201;
    static constexpr int SearchedRecords = 200;

    // Throws std::out_of_range for an index outside 0..200.
    TBindArray &at(int index);
    const TBindArray &at(int index) const;

    // The first index 0..199 whose `Mac` equals the MAC text, -1 when none (and for
    // an empty text, which marks a free record rather than a device).
    int find(const QString &mac) const;

    // Wiping a device's record after it failed: its MAC and address are emptied so
    // requests to it fail until its next device-info report; group, sub group and
    // scope window stay.
    void wipe(int index);

    // Every record back to its initial values.
    void reset();

private:
    std::array<TBindArray, RecordCount> m_records;
};
