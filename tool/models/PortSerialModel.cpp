/*
 * Maps the serial grid's columns one to one onto text fields of a port serial record. `textField`
 * alone backs `value`, `setValue` and `fill`. There is no check column.
 */
#include "tool/models/PortSerialModel.h"

namespace {
QString *textField(PortSerialRecord &r, int column)
{
    switch (column) {
    case PortSerialModel::SerInterface: return &r.interface;
    case PortSerialModel::SerBaudrate: return &r.baudRate;
    case PortSerialModel::SerDataBit: return &r.dataBits;
    case PortSerialModel::SerStopBit: return &r.stopBits;
    case PortSerialModel::SerParity: return &r.parity;
    case PortSerialModel::SerFlowControl: return &r.flowControl;
    default: return nullptr;
    }
}
} // namespace

PortSerialModel::PortSerialModel(QObject *parent)
    : PortTableModel({"No", "Interface", "Baudrate", "Data Bit", "Stop Bit", "Parity", "Flow Control"}, -1, parent)
{
}

void PortSerialModel::reset(int ports)
{
    resetRows(m_records, ports);
}

bool PortSerialModel::fill(const PortSerialRecord &record, bool partial)
{
    const int row = record.portIndex;
    if (row < 0 || row >= ports())
        return false;
    // In the order the record is read; the first empty value is where a partial read stopped.
    for (int column = SerInterface; column <= SerFlowControl; ++column) {
        const QString text = *textField(const_cast<PortSerialRecord &>(record), column);
        // Unlike the operation grid, an empty first value also stops the loop. A partial record
        // with an empty interface then writes nothing, but the row is still redrawn.
        if (partial && text.isEmpty())
            break;
        *textField(m_records[row], column) = text;
    }
    rowFilled(row);
    return true;
}

QString PortSerialModel::value(int row, int column) const
{
    const QString *text = textField(const_cast<PortSerialRecord &>(m_records.at(row)), column);
    // Column 0 and unknown columns get an empty text.
    return text ? *text : QString();
}

void PortSerialModel::setValue(int row, int column, const QString &text)
{
    if (QString *field = textField(m_records[row], column))
        *field = text;
}
