/*
 * Holds what the configure dialog edits: one network record, two port grids and the set of changed
 * groups. The grids mark their group only through `edited`, which fires when the operator changes
 * a cell, so filling rows from a device or a file marks nothing. A network record must be taken
 * before any port records, because taking it rebuilds both grids with port-count empty rows, and a
 * port record with no row is dropped. `loadFile` runs that order and then marks every group.
 * `settingsFile` gathers the records back for sending or writing.
 */
#include "tool/models/DeviceConfiguration.h"

#include "tool/protocol/OptionList.h"

namespace {
// The texts of the network page, each of which marks the record changed when it changes.
const QString NetworkRecord::*const PageTexts[] = {
    &NetworkRecord::name,       &NetworkRecord::ip,           &NetworkRecord::mask,  &NetworkRecord::gateway,
    &NetworkRecord::dns,        &NetworkRecord::corvanelIp,   &NetworkRecord::corvanelPort,
    &NetworkRecord::lanIp,      &NetworkRecord::lanMask,
};

// A combo shows no choice for a position beyond its list.
int shown(int position, const OptionList &list)
{
    // For example, position 3 in a three-entry list gives -1, and -1 stays -1.
    return position >= 0 && position < list.size() ? position : -1;
}
} // namespace

DeviceConfiguration::DeviceConfiguration(QObject *parent)
    : QObject(parent)
    , m_operations(this)
    , m_serials(this)
{
    // Each connection ORs in one group, so repeated edits leave the same mark.
    connect(&m_operations, &PortTableModel::edited, this, [this] { markChanged(ConfigurationExchange::OperationGroup); });
    connect(&m_serials, &PortTableModel::edited, this, [this] { markChanged(ConfigurationExchange::SerialGroup); });
}

void DeviceConfiguration::setNetworkText(QString NetworkRecord::*field, const QString &text)
{
    // An unchanged text returns before marking, so leaving a box as it was marks nothing.
    if (m_network.*field == text)
        return;
    m_network.*field = text;
    markChanged(ConfigurationExchange::NetworkGroup);
}

void DeviceConfiguration::setNetworkChoice(int NetworkRecord::*field, int position)
{
    // Nothing is marked here. The page marks its own picks.
    m_network.*field = position;
}

void DeviceConfiguration::takeNetwork(const NetworkRecord &record)
{
    // Only the texts are compared, against the page as it stands before the copy below. Choices
    // are never compared, and several differing texts still give one mark.
    for (const auto field : PageTexts) {
        if (m_network.*field != record.*field)
            markChanged(ConfigurationExchange::NetworkGroup);
    }
    // The whole record is copied, port count and device byte included, and then its choices are
    // clamped.
    m_network = record;
    m_network.networkType = shown(record.networkType, OptionList::networkTypes());
    m_network.telnet = shown(record.telnet, OptionList::services());
    m_network.ssh = shown(record.ssh, OptionList::services());
    m_network.ftp = shown(record.ftp, OptionList::services());
    m_network.web = shown(record.web, OptionList::services());
    m_network.bridge = shown(record.bridge, OptionList::networkBridge());
    // Both grids lose their rows. With a port count of 0 they stay empty, and every later take
    // returns false.
    m_operations.reset(record.portCount);
    m_serials.reset(record.portCount);
    emit networkTaken();
}

bool DeviceConfiguration::takeOperation(const PortOperationRecord &record, bool partial)
{
    return m_operations.fill(record, partial);
}

bool DeviceConfiguration::takeSerial(const PortSerialRecord &record, bool partial)
{
    return m_serials.fill(record, partial);
}

DeviceConfiguration::Loaded DeviceConfiguration::loadFile(const QString &path, QString &error)
{
    SettingsFile file;
    // `whole` is false both for a file that stopped partway and for one that could not be read at
    // all. The MAC text below tells these apart.
    const bool whole = SettingsFile::load(path, file, error);
    // A file that is unreadable or too short leaves nothing read at all.
    if (!whole && file.network.macText.isEmpty())
        return Loaded::Nothing;
    takeNetwork(file.network);
    // Read up to a bad choice byte: the last record read holds the values before it.
    for (int i = 0; i < file.operations.size(); ++i)
        takeOperation(file.operations[i], !whole && i == file.operations.size() - 1 && file.serials.isEmpty());
    for (int i = 0; i < file.serials.size(); ++i)
        takeSerial(file.serials[i], !whole && i == file.serials.size() - 1);
    // This replaces the groups rather than adding to them, so marks made by `takeNetwork` above
    // make no difference.
    setChanged(ConfigurationExchange::AllGroups);
    return whole ? Loaded::Whole : Loaded::Partly;
}

SettingsFile DeviceConfiguration::settingsFile(const QString &macText) const
{
    SettingsFile file;
    file.network = m_network;
    // The written record always carries the letter 'N', whatever the stored record holds.
    file.network.letter = 'N';
    file.operations = m_operations.records();
    file.serials = m_serials.records();
    // The MAC comes from the caller, not from the stored network record.
    file.setMac(macText);
    return file;
}
