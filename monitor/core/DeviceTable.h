#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>


// The device table `DeviceListGrid`: a grid of texts, one row per device and 30
// columns; an empty cell means no value. Row r is device slot r and selects the
// socket record r. Every access is bounds-checked: reads outside the grid give an
// empty text, writes outside it are ignored.
class DeviceTable {
public:
    enum Column {
        Group = 0,
        SubGroup,
        Mac,
        Ports,
        Model,
        Firmware_Version,
        Line,
        IP,
        Mask,
        Gateway,
        DNS,
        DDNS,
        NTP,
        Corvanel,
        Name,
        TELNET_Server,
        FTP_Server,
        WEB_Server,
        SSH_Server,
        DisplayName,
        PortConfig,
        AliveMissCount,
        FailMark,
        // 23 to 29 are spare: never written, saved as blanks.
        ColumnCount = 30
    };
    static constexpr int MaxRows = 200;

    DeviceTable();

    int rowCount() const { return int(m_rows.size()); }
    // 201 rows while the device list file loads, 200 afterwards; at most MaxRows + 1.
    void setRowCount(int rows);

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    QStringList row(int row) const;
    void clearRow(int row);
    // Empties every cell; the row count stays.
    void clear();

    // The device row of a MAC text, or -1: the first row whose `Mac` is exactly
    // that text (case-sensitive). A name, label or group that merely contains the
    // text never counts. An empty text finds nothing.
    int findRowByMac(const QString &mac) const;
    // The first row whose `Group` is empty, -1 when every row is taken.
    int firstFreeRow() const;

private:
    void rebuildMacIndex() const;

    QList<QStringList> m_rows;

    // A datagram stream looks up the same few hundred MAC texts all the time, and
    // the Mac column changes rarely: its rows are indexed, and the index is built
    // again after a change of that column.
    mutable QHash<QString, int> m_macIndex;
    mutable bool m_macIndexValid = false;
};
