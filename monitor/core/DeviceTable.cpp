#include "monitor/core/DeviceTable.h"

#include <QStringMatcher>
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
    m_lookupMemo.clear();
    m_columnLengthsValid = false;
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
    forgetLookupsAffectedBy(current, text);
    noteColumnLength(column, current, text);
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
    m_lookupMemo.clear();
    m_columnMaxLength.fill(0);
    m_columnLengthsValid = true;
}

int DeviceTable::findRowByMac(const QString &mac) const
{
    if (mac.isEmpty())
        return -1;
    const auto memo = m_lookupMemo.constFind(mac);
    if (memo != m_lookupMemo.constEnd())
        return memo.value();

    const int found = scanForText(mac);
    if (m_lookupMemo.size() >= MaxMemoEntries)
        m_lookupMemo.clear(); // a flood of unknown MAC texts must not grow memory without bound
    if (m_lookupMemo.isEmpty() || mac.size() < m_shortestMemoKey)
        m_shortestMemoKey = mac.size();
    m_lookupMemo.insert(mac, found);
    return found;
}

int DeviceTable::scanForText(const QString &text) const
{
    refreshColumnLengths();
    const QStringMatcher matcher(text, Qt::CaseSensitive);
    for (int c = 0; c < ColumnCount; ++c) {
        if (m_columnMaxLength[size_t(c)] < text.size())
            continue;
        for (int r = 0; r < m_rows.size(); ++r)
            if (matcher.indexIn(m_rows.at(r).at(c)) >= 0)
                return r;
    }
    return -1;
}

void DeviceTable::noteColumnLength(int column, const QString &oldText, const QString &newText)
{
    if (!m_columnLengthsValid)
        return;
    qsizetype &longest = m_columnMaxLength[size_t(column)];
    if (newText.size() >= longest)
        longest = newText.size();
    else if (oldText.size() == longest)
        m_columnLengthsValid = false; // the longest text may have gone; count again when needed
}

void DeviceTable::refreshColumnLengths() const
{
    if (m_columnLengthsValid)
        return;
    m_columnMaxLength.fill(0);
    for (const QStringList &cells : m_rows)
        for (int c = 0; c < ColumnCount; ++c)
            m_columnMaxLength[size_t(c)] = qMax(m_columnMaxLength[size_t(c)], cells.at(c).size());
    m_columnLengthsValid = true;
}

int DeviceTable::firstFreeRow() const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).at(Group).isEmpty())
            return r;
    return -1;
}

void DeviceTable::forgetLookupsAffectedBy(const QString &oldText, const QString &newText)
{
    if (m_lookupMemo.isEmpty())
        return;
    if (oldText.size() >= m_shortestMemoKey || newText.size() >= m_shortestMemoKey)
        m_lookupMemo.clear();
}
