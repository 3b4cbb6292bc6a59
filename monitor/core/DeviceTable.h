#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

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

    // The device row of a MAC text, or -1: the first cell, going down column 0 from
    // row 0, then down column 1 and so on, whose text contains the MAC text
    // (case-sensitive). In practice the hit is in `Mac`. An empty text finds nothing.
    int findRowByMac(const QString &mac) const;
    // The first row whose `Group` is empty, -1 when every row is taken.
    int firstFreeRow() const;

private:
    int scanForText(const QString &text) const;
    void forgetLookupsAffectedBy(const QString &oldText, const QString &newText);
    void noteColumnLength(int column, const QString &oldText, const QString &newText);
    void refreshColumnLengths() const;

    QList<QStringList> m_rows;

    // Lookups are memoised: a datagram stream repeats the same few hundred MAC
    // texts, and the table changes rarely compared with it. A cell change can only
    // alter a memoised answer when the old or new cell text is at least as long
    // as the searched text, so shorter changes (miss counts, marks) keep the memo.
    static constexpr int MaxMemoEntries = 4096;
    mutable QHash<QString, int> m_lookupMemo;
    mutable qsizetype m_shortestMemoKey = 0;

    // The longest text of each column: a column whose texts are all shorter than
    // the searched text cannot hold it and is skipped (group and sub group names
    // are usually shorter than a MAC text).
    mutable std::array<qsizetype, ColumnCount> m_columnMaxLength{};
    mutable bool m_columnLengthsValid = true;
};
