/*
 * Holds the device grid as rows of 30 texts, next to a list of typed alive states and a MAC-to-row
 * index that is built on demand. Every single-cell write goes through setCell. setCell keeps the
 * typed state of the miss-count and fail-mark columns in step with their texts, and it drops the
 * index when the Mac column changes. clear and setRowCount change the lists directly and reset the
 * typed states and the index themselves. Lookups by MAC rebuild the index on first use after such
 * a change.
 */
#include "monitor/core/DeviceTable.h"

#include <QtGlobal>

const QString DeviceTable::FailMarkText = QStringLiteral("EP");

DeviceTable::DeviceTable()
{
    setRowCount(MaxRows);
}

void DeviceTable::setRowCount(int rows)
{
    Q_ASSERT(rows >= 0 && rows <= MaxRows + 1);
    // Q_ASSERT is compiled out in release builds, where a count outside 0 to 201 is clamped
    // instead.
    rows = qBound(0, rows, MaxRows + 1);
    while (m_rows.size() > rows)
        m_rows.removeLast();
    while (m_rows.size() < rows) {
        QStringList empty;
        empty.reserve(ColumnCount);
        for (int c = 0; c < ColumnCount; ++c)
            empty.append(QString());
        m_rows.append(empty);
    }
    m_alive.resize(m_rows.size()); // rows that grow back start empty, as their texts
    m_macIndexValid = false;
}

QString DeviceTable::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return {};
    return m_rows.at(row).at(column);
}

void DeviceTable::setCell(int row, int column, const QString &text)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return;
    QString &current = m_rows[row][column];
    // An unchanged text returns early, so writing the same MAC again keeps the index valid.
    if (current == text)
        return;
    if (column == Mac)
        m_macIndexValid = false;
    current = text;
    setTypedFromText(row, column);
}

void DeviceTable::setTypedFromText(int row, int column)
{
    const QString &text = m_rows.at(row).at(column);
    if (column == AliveMissCount) {
        bool ok = false;
        // A padded " 3 " gives 3; an "x" or a blank fails toInt and gives 0.
        const int count = text.trimmed().toInt(&ok);
        m_alive[row].missCount = ok ? count : 0;
    } else if (column == FailMark) {
        m_alive[row].failMarked = text == FailMarkText;
    }
}

int DeviceTable::missCount(int row) const
{
    return row >= 0 && row < m_alive.size() ? m_alive.at(row).missCount : 0;
}

void DeviceTable::setMissCount(int row, int count)
{
    setCell(row, AliveMissCount, QString::number(count));
}

bool DeviceTable::failMarked(int row) const
{
    return row >= 0 && row < m_alive.size() && m_alive.at(row).failMarked;
}

void DeviceTable::setFailMark(int row, bool marked)
{
    setCell(row, FailMark, marked ? FailMarkText : QString());
}

bool DeviceTable::inSubGroup(int row, const QString &group, const QString &subGroup) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const QStringList &cells = m_rows.at(row);
    return cells.at(SubGroup) == subGroup && cells.at(Group) == group;
}

int DeviceTable::findRowByLabel(const QString &group, const QString &subGroup, const QString &label,
                                bool withMac) const
{
    for (int r = 0; r < m_rows.size(); ++r) {
        const QStringList &cells = m_rows.at(r);
        // With withMac, a row whose Mac is empty is passed over even when its group, sub group and
        // label all match.
        if (cells.at(DisplayName) == label && inSubGroup(r, group, subGroup) && !(withMac && cells.at(Mac).isEmpty()))
            return r;
    }
    return -1;
}

QStringList DeviceTable::row(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QStringList(ColumnCount, QString());
    return m_rows.at(row);
}

void DeviceTable::clearRow(int row)
{
    for (int c = 0; c < ColumnCount; ++c)
        setCell(row, c, QString());
}

void DeviceTable::clear()
{
    for (QStringList &cells : m_rows)
        for (QString &text : cells)
            text.clear();
    // The texts were cleared directly, not through setCell, so the typed states are reset here in
    // one step.
    m_alive.fill(AliveState{});
    m_macIndexValid = false;
}

int DeviceTable::findRowByMac(const QString &mac) const
{
    if (mac.isEmpty())
        return -1;
    rebuildMacIndex();
    return m_macIndex.value(mac, -1);
}

void DeviceTable::rebuildMacIndex() const
{
    if (m_macIndexValid)
        return;
    m_macIndex.clear();
    for (int r = 0; r < m_rows.size(); ++r) {
        const QString &mac = m_rows.at(r).at(Mac);
        // When two rows share a MAC, the first keeps the entry, matching a top-down search.
        if (!mac.isEmpty() && !m_macIndex.contains(mac))
            m_macIndex.insert(mac, r);
    }
    m_macIndexValid = true;
}

int DeviceTable::firstFreeRow() const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).at(Group).isEmpty())
            return r;
    return -1;
}
