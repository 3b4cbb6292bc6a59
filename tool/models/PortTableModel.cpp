/*
 * Implements the Qt table interface once for both port grids. The subclass supplies the row count
 * and each cell's value through `ports`, `value` and `setValue`, while this class decides the "No"
 * column, the check-box column and the roles. `setData` is the only path that sends `edited`, and
 * it does so only for a value that really differs. `rowFilled` redraws without it.
 */
#include "tool/models/PortTableModel.h"

PortTableModel::PortTableModel(QStringList titles, int checkColumn, QObject *parent)
    : QAbstractTableModel(parent)
    , m_checkColumn(checkColumn)
    , m_titles(std::move(titles))
{
}

int PortTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ports();
}

int PortTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QString PortTableModel::text(int row, int column) const
{
    // Port numbers count from 1: row 0 shows "1".
    return column == 0 ? QString::number(row + 1) : value(row, column);
}

QVariant PortTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (index.column() == m_checkColumn) {
        if (role != Qt::CheckStateRole)
            return {};
        // Any stored value other than "1" shows unchecked, the empty value included.
        return value(index.row(), index.column()) == "1" ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return text(index.row(), index.column());
    return {};
}

bool PortTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // "No" is derived from the row and cannot be set.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() == 0)
        return false;
    QString text;
    if (index.column() == m_checkColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        text = value.value<Qt::CheckState>() == Qt::Checked ? "1" : "0";
    } else {
        if (role != Qt::EditRole)
            return false;
        text = value.toString();
    }
    // Setting a value a cell already holds is no change.
    if (this->value(index.row(), index.column()) == text)
        return true;
    setValue(index.row(), index.column(), text);
    emit dataChanged(index, index);
    emit edited();
    return true;
}

Qt::ItemFlags PortTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == m_checkColumn)
        flags |= Qt::ItemIsUserCheckable;
    else if (index.column() != 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant PortTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_titles.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void PortTableModel::rowFilled(int row)
{
    // The whole row is refreshed, "No" included, since a fill may touch any value.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}
