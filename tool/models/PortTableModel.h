#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// A grid of one record per serial port. The records are what the dialog holds: each
// cell is drawn from its record and every edit goes into it, so what Apply and Export
// write is the records, never texts gathered from cells. Column 0 ("No") is the port
// number, read-only; one column may be a check box. Filling rows from a device or a
// file is no change; an edit that changes a value is (edited()).
class PortTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QStringList &titles() const { return m_titles; }
    // A cell as text: the port number in "No", "1" or "0" in the check-box column.
    QString text(int row, int column) const;

signals:
    // The operator changed a value (not sent when the rows are filled).
    void edited();

protected:
    PortTableModel(QStringList titles, int checkColumn, QObject *parent);

    virtual int ports() const = 0;
    // The value of a column other than "No", as text.
    virtual QString value(int row, int column) const = 0;
    virtual void setValue(int row, int column, const QString &text) = 0;
    // The row's cells changed by a fill: the views redraw them.
    void rowFilled(int row);
    // `ports` empty records, numbered, in place of the rows.
    template <typename Record>
    void resetRows(QList<Record> &records, int ports)
    {
        beginResetModel();
        records.clear();
        for (int port = 0; port < ports; ++port) {
            Record empty;
            empty.portIndex = port;
            records.append(empty);
        }
        endResetModel();
    }

    const int m_checkColumn;

private:
    QStringList m_titles;
};
