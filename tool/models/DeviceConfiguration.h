#pragma once

#include "tool/logic/ConfigurationExchange.h"
#include "tool/models/PortOperationModel.h"
#include "tool/models/PortSerialModel.h"
#include "tool/protocol/NetworkRecord.h"
#include "tool/protocol/SettingsFile.h"

#include <QObject>
#include <QString>

// The configuration the configure dialog shows and edits: the network record, the
// operation and serial records of every port (as table models for its grids), and
// which groups were changed (what Apply writes). The dialog's boxes and grids are views
// of it: what Apply sends and Export writes comes from here, never from widgets.
//
// It stays from one device to the next (port count and device byte included) until a
// new network record replaces it.
class DeviceConfiguration : public QObject {
    Q_OBJECT
public:
    using Group = ConfigurationExchange::Group;
    using Groups = ConfigurationExchange::Groups;

    explicit DeviceConfiguration(QObject *parent = nullptr);

    const NetworkRecord &network() const { return m_network; }
    PortOperationModel &operations() { return m_operations; }
    PortSerialModel &serials() { return m_serials; }
    int portCount() const { return m_network.portCount; }
    quint8 deviceByte() const { return m_network.deviceByte; }
    bool lanPort() const { return m_network.lanPort; }

    Groups changed() const { return m_changed; }
    bool isChanged(Group group) const { return m_changed.testFlag(group); }
    void setChanged(Groups groups) { m_changed = groups; }
    void markChanged(Group group) { m_changed |= group; }

    // A text of the network page as the operator leaves it; a different text marks the
    // network record changed.
    void setNetworkText(QString NetworkRecord::*field, const QString &text);
    // A choice of the network page (a combo position, -1 for none). A pick by the
    // operator is marked changed by the page itself, even when it picks the same again.
    void setNetworkChoice(int NetworkRecord::*field, int position);

    // A network record from the device or a file: it replaces the page, a text that
    // differs from the one shown marks the network record changed (as typing would),
    // a choice beyond its list becomes no choice, and both grids get port-count empty
    // rows.
    void takeNetwork(const NetworkRecord &record);
    // A port record into the row of its port index; false when there is no such row.
    bool takeOperation(const PortOperationRecord &record, bool partial = false);
    bool takeSerial(const PortSerialRecord &record, bool partial = false);

    // A settings file: whole, read up to a record that could not be read (the reason in
    // `error`; what came before is shown), or not at all (too short or unreadable: nothing
    // changes). When anything is read, every group counts as changed.
    enum class Loaded { Whole, Partly, Nothing };
    Loaded loadFile(const QString &path, QString &error);

    // The records as Apply sends them and Export writes them, for the device `macText`.
    SettingsFile settingsFile(const QString &macText) const;

signals:
    // A network record replaced the page.
    void networkTaken();

private:
    NetworkRecord m_network;
    PortOperationModel m_operations;
    PortSerialModel m_serials;
    Groups m_changed;
};
