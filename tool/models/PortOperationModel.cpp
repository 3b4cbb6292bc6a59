/*
 * Maps the operation grid's columns to port operation record fields. `textField` is the single
 * column-to-member switch, and `valueOf`/`assign` add no-delay as "1"/"0" text, which the base
 * class shows as its check column. `fill` copies a record read from a device or a file into the
 * row of its port index.
 */
#include "tool/models/PortOperationModel.h"

namespace {
QString *textField(PortOperationRecord &r, int column)
{
    switch (column) {
    case PortOperationModel::OpAlias: return &r.alias;
    case PortOperationModel::OpOperation: return &r.operation;
    case PortOperationModel::OpSrcPort: return &r.sourcePort;
    case PortOperationModel::OpType: return &r.type;
    case PortOperationModel::OpDestIp: return &r.destIp;
    case PortOperationModel::OpDestPort: return &r.destPort;
    case PortOperationModel::OpAlive: return &r.alive;
    case PortOperationModel::OpLatency: return &r.latency;
    default: return nullptr;
    }
}

QString valueOf(const PortOperationRecord &r, int column)
{
    if (column == PortOperationModel::OpNodelay)
        return r.noDelay ? "1" : "0";
    const QString *text = textField(const_cast<PortOperationRecord &>(r), column);
    return text ? *text : QString();
}

void assign(PortOperationRecord &r, int column, const QString &text)
{
    if (column == PortOperationModel::OpNodelay)
        r.noDelay = text == "1";
    else if (QString *field = textField(r, column))
        *field = text;
}
} // namespace

PortOperationModel::PortOperationModel(QObject *parent)
    : PortTableModel({"No", "Port Alias", "Operation", "Src Port", "Type", "Dest IP", "Dest Port", "Alive", "Latency",
                      "Nodelay"},
                     OpNodelay, parent)
{
}

void PortOperationModel::reset(int ports)
{
    resetRows(m_records, ports);
}

bool PortOperationModel::fill(const PortOperationRecord &record, bool partial)
{
    const int row = record.portIndex;
    // A port index outside the rows built by `reset` writes nothing.
    if (row < 0 || row >= ports())
        return false;
    // In the order the record is read: the alias comes first and may be empty; the
    // first empty value after it is where a partial read stopped.
    for (int column : {OpAlias, OpOperation, OpSrcPort, OpType, OpDestIp, OpDestPort, OpAlive, OpLatency, OpNodelay}) {
        const QString text = valueOf(record, column);
        if (partial && text.isEmpty() && column != OpAlias)
            break;
        // Without `partial`, every column is written, empty values included.
        assign(m_records[row], column, text);
    }
    // Only a redraw is sent, not `edited`, so a fill marks no group changed.
    rowFilled(row);
    return true;
}

QString PortOperationModel::value(int row, int column) const
{
    return valueOf(m_records.at(row), column);
}

void PortOperationModel::setValue(int row, int column, const QString &text)
{
    // No signal is sent here: `setData` in the base class sends the redraw and `edited`.
    assign(m_records[row], column, text);
}
