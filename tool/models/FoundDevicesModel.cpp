/*
 * Keeps one row per announced device, together with a hash from MAC text to row used for
 * duplicates and for `rowOf`. `Columns` gives each column its title, its length and whether it can
 * be edited. `field` maps a column to its string member, so `text`/`setText`, and through them
 * `data`/`setData`, share one switch. Apply is a bool shown only as a check state. Rows are only
 * ever appended or cleared all at once, so the row numbers stored in the hash stay valid.
 */
#include "tool/models/FoundDevicesModel.h"

namespace {
struct ColumnSpec {
    const char *title;
    // A value of 0 gives no cut: `longestText` then returns 32767.
    int longest; // characters kept; 0 for a check box
    bool editable;
};

// Entries must stay in the order of the `Column` enum, because each column value indexes this
// array. Column2 (`ColAppliedIp`) keeps 16 characters.
const ColumnSpec Columns[FoundDevicesModel::ColumnCount] = {
    {"Model", 16, false},      {"MAC Address", 17, false}, {"Version", 7, false},   {"Device Name", 32, true},
    {"IP Address", 15, true},  {"Subnet Mask", 15, true},  {"Gateway", 15, true},   {"Corvanel IP", 15, true},
    {"Apply", 0, true},        {"Column0", 0, false},      {"Column1", 16, false},  {"Column2", 16, false},
};

bool isColumn(int column)
{
    return column >= 0 && column < FoundDevicesModel::ColumnCount;
}
} // namespace

FoundDevicesModel::FoundDevicesModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString FoundDevicesModel::title(int column)
{
    return isColumn(column) ? QString::fromLatin1(Columns[column].title) : QString();
}

int FoundDevicesModel::longestText(int column)
{
    // For example, `ColIp` gives 15, while `ColApply` or an out-of-range column gives 32767.
    return isColumn(column) && Columns[column].longest > 0 ? Columns[column].longest : 32767;
}

bool FoundDevicesModel::isEditable(int column)
{
    return isColumn(column) && Columns[column].editable;
}

QString *FoundDevicesModel::field(FoundDevice &device, int column)
{
    switch (column) {
    case ColModel: return &device.model;
    case ColMac: return &device.mac;
    case ColVersion: return &device.version;
    case ColName: return &device.name;
    case ColIp: return &device.ip;
    case ColMask: return &device.mask;
    case ColGateway: return &device.gateway;
    case ColCorvanelIp: return &device.corvanelIp;
    case ColAppliedIp: return &device.appliedIp;
    // Apply, Column0 and Column1 have no text, so `text` returns empty for them and `setText`
    // ignores them.
    default: return nullptr;
    }
}

const QString *FoundDevicesModel::field(const FoundDevice &device, int column)
{
    // Reuses the mutable switch and gives the pointer back as const.
    return field(const_cast<FoundDevice &>(device), column);
}

bool FoundDevicesModel::append(const DeviceAnnouncement &announced)
{
    // The duplicate check and the hash key use the full announced MAC text, while the stored `mac`
    // is cut to 17 characters.
    if (m_rowByMac.contains(announced.macText))
        return false;
    const auto cut = [](const QString &text, int column) { return text.left(longestText(column)); };
    FoundDevice device;
    device.model = cut(announced.model, ColModel);
    device.mac = cut(announced.macText, ColMac);
    device.version = cut(announced.version, ColVersion);
    device.name = cut(announced.name, ColName);
    device.ip = cut(announced.ip, ColIp);
    device.mask = cut(announced.mask, ColMask);
    device.gateway = cut(announced.gateway, ColGateway);
    device.corvanelIp = cut(announced.corvanelIp, ColCorvanelIp);
    // Applied IP starts as the announced address, since that is where the device answers until
    // something is applied.
    device.appliedIp = cut(announced.ip, ColAppliedIp);
    // Appending puts the new row at the old count. For example, with 3 rows the new one is row 3.
    const int row = count();
    beginInsertRows({}, row, row);
    m_rows.append(device);
    // The hash entry is added inside the insert bracket, so it exists by the time views react to
    // the new row.
    m_rowByMac.insert(announced.macText, row);
    endInsertRows();
    return true;
}

void FoundDevicesModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rowByMac.clear();
    endResetModel();
}

QString FoundDevicesModel::text(int row, int column) const
{
    const QString *text = field(m_rows.at(row), column);
    return text ? *text : QString();
}

void FoundDevicesModel::setText(int row, int column, const QString &text)
{
    // The columns fixed by the announcement are refused before the field lookup.
    if (column == ColModel || column == ColMac || column == ColVersion)
        return;
    QString *stored = field(m_rows[row], column);
    if (!stored || *stored == text)
        return;
    *stored = text;
    // No roles are listed, so views refresh every role of the cell.
    emit dataChanged(index(row, column), index(row, column));
}

void FoundDevicesModel::markApplied(int row)
{
    setApply(row, false);
    // The IP column keeps 15 characters and applied IP keeps 16, so the cut never shortens the
    // copy.
    setText(row, ColAppliedIp, text(row, ColIp).left(longestText(ColAppliedIp)));
}

void FoundDevicesModel::setApply(int row, bool on)
{
    if (m_rows[row].apply == on)
        return;
    m_rows[row].apply = on;
    // Only the check-state role changes, so views redraw the box alone.
    emit dataChanged(index(row, ColApply), index(row, ColApply), {Qt::CheckStateRole});
}

int FoundDevicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int FoundDevicesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FoundDevicesModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or one from another model gets an empty variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // The Apply cell answers only the check-state role and has no display text.
    if (index.column() == ColApply)
        return role == Qt::CheckStateRole ? QVariant(applyTicked(index.row()) ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return text(index.row(), index.column());
    return {};
}

bool FoundDevicesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // `isEditable` refuses Model, MAC, Version, Column0, Column1 and applied IP, so views never
    // change applied IP. Only `markApplied` does.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !isEditable(index.column()))
        return false;
    if (index.column() == ColApply) {
        if (role != Qt::CheckStateRole)
            return false;
        // Returns true even when the box already held that state, since `setApply` then simply
        // sends nothing.
        setApply(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    setText(index.row(), index.column(), value.toString());
    return true;
}

Qt::ItemFlags FoundDevicesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Apply is checkable but not editable, so no text editor opens on it.
    if (index.column() == ColApply)
        flags |= Qt::ItemIsUserCheckable;
    else if (isEditable(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant FoundDevicesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return title(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
