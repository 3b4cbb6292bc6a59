#include "monitor/core/DeviceTable.h"

#include <QtGlobal>

DeviceTable::DeviceTable()
{
    setRowCount(MaxRows);
}

void DeviceTable::setRowCount(int rows)
{
    Q_ASSERT(rows >= 0 && rows <= MaxRows + 1);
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
    if (current == text)
        return;
    if (column == Mac)
        m_macIndexValid = false;
    current = text;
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
