#pragma once

#include "tool/protocol/DeviceAnnouncement.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

// One device listed by a search, as the operator sees and edits it: what it announced,
// the name and addresses the operator may change before Apply, whether Apply sends it,
// and the address at which it answers (the last one applied).
struct FoundDevice {
    QString model;
    QString mac;
    QString version;
    QString name;
    QString ip;
    QString mask;
    QString gateway;
    QString corvanelIp;
    bool apply = false;
    QString appliedIp;
};

// The devices found by the tool's searches, one row per MAC address, in the order they
// answered. What a device announces is cut to each column's longest text as it is
// listed (the cell editors keep typing within the same lengths). Rows are found by MAC
// through an index, so listing a device costs the same with 10 rows or 50,000. Editing
// a name or an address through the model does not tick Apply: the window ticks it when
// the operator starts to change the row.
class FoundDevicesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The grid's columns; Column0 and Column1 are never used, Column2 holds the applied IP.
    enum Column {
        ColModel, ColMac, ColVersion, ColName, ColIp, ColMask, ColGateway, ColCorvanelIp, ColApply,
        ColColumn0, ColColumn1, ColAppliedIp, ColumnCount
    };

    explicit FoundDevicesModel(QObject *parent = nullptr);

    static QString title(int column);
    // The longest text a column keeps; a large number for the check-box columns.
    static int longestText(int column);
    // Name, the four addresses and the Apply box; the rest is read-only.
    static bool isEditable(int column);

    // Lists a device; false (nothing changes) when its MAC address is listed already.
    bool append(const DeviceAnnouncement &device);
    void clear();
    int count() const { return int(m_rows.size()); }
    // The row of a MAC text, -1 when it is not listed.
    int rowOf(const QString &mac) const { return m_rowByMac.value(mac, -1); }
    const FoundDevice &device(int row) const { return m_rows.at(row); }

    // A cell's text; empty for the Apply box and the columns never used.
    QString text(int row, int column) const;
    // Sets a text column. Model, MAC and version are fixed by the announcement and not
    // changed here.
    void setText(int row, int column, const QString &text);
    bool applyTicked(int row) const { return m_rows.at(row).apply; }
    void setApply(int row, bool on);
    // The row was sent: Apply unticked, and the device now answers at its IP Address.
    void markApplied(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static QString *field(FoundDevice &device, int column);
    static const QString *field(const FoundDevice &device, int column);

    QList<FoundDevice> m_rows;
    QHash<QString, int> m_rowByMac;
};
