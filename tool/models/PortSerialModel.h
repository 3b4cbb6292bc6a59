#pragma once

#include "tool/models/PortTableModel.h"
#include "tool/protocol/PortSerialRecord.h"

#include <QList>

// The line settings of every serial port ("Serial Option"): one port serial record per
// row, in port order.
class PortSerialModel : public PortTableModel {
    Q_OBJECT
public:
    enum Column { SerNo, SerInterface, SerBaudrate, SerDataBit, SerStopBit, SerParity, SerFlowControl };

    explicit PortSerialModel(QObject *parent = nullptr);

    // `ports` empty rows.
    void reset(int ports);
    // Fills the row of the record's port index; false when there is no such row. A
    // `partial` record fills the values read before the byte where its read stopped.
    bool fill(const PortSerialRecord &record, bool partial = false);
    const QList<PortSerialRecord> &records() const { return m_records; }

protected:
    int ports() const override { return int(m_records.size()); }
    QString value(int row, int column) const override;
    void setValue(int row, int column, const QString &text) override;

private:
    QList<PortSerialRecord> m_records;
};
