#pragma once

#include "tool/models/PortTableModel.h"
#include "tool/protocol/PortOperationRecord.h"

#include <QList>

// The operation of every serial port ("Operation Mode"): one port operation record per
// row, in port order.
class PortOperationModel : public PortTableModel {
    Q_OBJECT
public:
    enum Column { OpNo, OpAlias, OpOperation, OpSrcPort, OpType, OpDestIp, OpDestPort, OpAlive, OpLatency, OpNodelay };

    explicit PortOperationModel(QObject *parent = nullptr);

    // `ports` empty rows (every value empty, no-delay off).
    void reset(int ports);
    // Fills the row of the record's port index; false when there is no such row. A
    // `partial` record (its read stopped at a choice byte beyond its list) fills the
    // values read before that byte and leaves the rest of the row as it was.
    bool fill(const PortOperationRecord &record, bool partial = false);
    const QList<PortOperationRecord> &records() const { return m_records; }

protected:
    int ports() const override { return int(m_records.size()); }
    QString value(int row, int column) const override;
    void setValue(int row, int column, const QString &text) override;

private:
    QList<PortOperationRecord> m_records;
};
