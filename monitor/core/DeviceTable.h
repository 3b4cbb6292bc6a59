#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>


// The device table `DeviceListGrid`: one row per device and 30 columns; an empty
// cell means no value. Row r is device slot r and selects the socket record r.
// Every access is bounds-checked: reads outside the grid give an empty text,
// writes outside it are ignored.
//
// The alive supervision's two columns are typed: a row's miss count is a number
// and its failure mark a flag, read on every poll without parsing. Their texts are
// kept as well, exactly as the device list file gave them or as last set, so the
// file is written back byte for byte (a hand-edited "x" stays "x" until the next
// poll counts).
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

    // The failure mark "EP" of a row whose failure was announced.
    static const QString FailMarkText;
    // The miss count: the AliveMissCount cell as a number; a blank or a text that is
    // no number counts as 0.
    int missCount(int row) const;
    void setMissCount(int row, int count);
    // The failure mark: the FailMark cell is exactly "EP".
    bool failMarked(int row) const;
    void setFailMark(int row, bool marked);

    // Whether a row belongs to this group and sub group.
    bool inSubGroup(int row, const QString &group, const QString &subGroup) const;
    // The first row whose group, sub group and label (DisplayName) are these, -1 for
    // none; `withMac` skips rows that have no MAC.
    int findRowByLabel(const QString &group, const QString &subGroup, const QString &label,
                       bool withMac = false) const;

    // The device row of a MAC text, or -1: the first row whose `Mac` is exactly
    // that text (case-sensitive). A name, label or group that merely contains the
    // text never counts. An empty text finds nothing.
    int findRowByMac(const QString &mac) const;
    // The first row whose `Group` is empty, -1 when every row is taken.
    int firstFreeRow() const;

private:
    void rebuildMacIndex() const;

    struct AliveState {
        int missCount = 0;
        bool failMarked = false;
    };
    void setTypedFromText(int row, int column);

    QList<QStringList> m_rows;
    QList<AliveState> m_alive; // one per row, kept with the texts of its two cells

    // A datagram stream looks up the same few hundred MAC texts all the time, and
    // the Mac column changes rarely: its rows are indexed, and the index is built
    // again after a change of that column.
    mutable QHash<QString, int> m_macIndex;
    mutable bool m_macIndexValid = false;
};
