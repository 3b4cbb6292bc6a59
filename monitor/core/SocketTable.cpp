/*
 * A fixed array of 201 socket records with bounds-checked access, a lookup by MAC over the first
 * 200, and clearing of one record or all of them.
 */
#include "monitor/core/SocketTable.h"

#include <stdexcept>

TBindArray &SocketTable::at(int index)
{
    if (index < 0 || index >= RecordCount)
        throw std::out_of_range("socket record index out of range");
    return m_records[size_t(index)];
}

const TBindArray &SocketTable::at(int index) const
{
    if (index < 0 || index >= RecordCount)
        throw std::out_of_range("socket record index out of range");
    return m_records[size_t(index)];
}

int SocketTable::find(const QString &mac) const
{
    if (mac.isEmpty())
        return -1;
    for (int i = 0; i < SearchedRecords; ++i)
        if (m_records[size_t(i)].Mac == mac)
            return i;
    return -1;
}

void SocketTable::wipe(int index)
{
    TBindArray &record = at(index);
    record.Mac.clear();
    record.PeerIp.clear();
    record.PeerPort = 0;
    // PortSoundState is kept as well; both alarm flags are cleared.
    record.UpPending = 0;
    record.DownAnnounced = 0;
}

void SocketTable::reset()
{
    m_records.fill(TBindArray());
}
