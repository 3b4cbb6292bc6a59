#pragma once

#include "common/IniFile.h"
#include "monitor/core/PendingStarts.h"

#include <QString>

// "DeviceDetail.ini": per-device facts (alive state, start time, port states,
// counters, port names), one section per MAC text. Datagrams write it all the
// time, so it lives in memory and reads come from memory; the owner writes it to
// disk coalesced with flush() (soon after a change and at shutdown).
class DeviceDetailStore {
public:
    explicit DeviceDetailStore(QString path);

    const QString &path() const { return m_ini.path(); }

    // Reads the file; a missing file gives an empty store. False when it exists but cannot be read.
    bool load();

    QString read(const QString &mac, const QString &key) const;
    // Marks the store dirty only when the value changes (a missing key set to an
    // empty value is a change: the key appears as "key="); returns whether it did.
    bool write(const QString &mac, const QString &key, const QString &value);
    // write() of `count` keys of one device in turn; changed[i] says whether each changed.
    void writeRun(const QString &mac, const QString *keys, const QString *const *values, int count, bool *changed)
    {
        m_ini.writeRun(mac, keys, values, count, changed);
    }
    void removeSection(const QString &mac);
    bool hasSection(const QString &mac) const { return m_ini.hasSection(mac); }
    int sectionCount() const { return int(m_ini.sections().size()); }
    // The section names (MAC texts) in file order: the oldest first.
    QStringList sections() const { return m_ini.sections(); }

    bool isDirty() const { return m_ini.isDirty(); }
    // Writes the whole file atomically when there are changes. False when the write
    // failed; the changes stay pending for the next flush.
    bool flush(QString *error = nullptr);

    // Start-up: every "ALIVE=YES" in the file's text, in any case, becomes "ALIVE=NO";
    // nothing else in the text changes. Written at once; returns the number replaced.
    // -1 when the file exists but could not be read or written.
    int resetAliveAtStartup(QString *error = nullptr);

    // Stores a port configuration text (items separated by ";"): PORT_nn_NAME,
    // PORT_nn_SOCKET_NO and PORT_nn_PROTOCOL from `Name=`, `Socket_No=` and
    // `Protocol=`, nn being the `No=` value as two digits. Returns the port number,
    // or -1 (and writes nothing) when `No=` is not a port number from 1 to 16.
    int storePortConfiguration(const QString &mac, const QString &text);

    // Devices that sent a start packet but no information yet, and may have a
    // section here before they have a row in the device table (those an earlier
    // run left included); at most MaxPendingStarts of them.
    static constexpr int MaxPendingStarts = 256;
    PendingStarts &pendingStarts() { return m_pendingStarts; }
    const PendingStarts &pendingStarts() const { return m_pendingStarts; }

private:
    IniFile m_ini;
    PendingStarts m_pendingStarts{MaxPendingStarts};
};
