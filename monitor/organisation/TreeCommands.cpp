#include "monitor/organisation/TreeCommands.h"

#include "common/Prompter.h"
#include "monitor/core/Engine.h"

#include <QPersistentModelIndex>

namespace {
const QString defaultName = QStringLiteral("Default");
const QString windowsOpenText =
    QStringLiteral("Device/statistics windows already opened. \rfirst, close all windows and then try again.");

// The MAC text inside a Default label "name<MAC>": the 12 characters after the first "<".
QString macOfLabel(const QString &label)
{
    const qsizetype open = label.indexOf('<');
    return open < 0 ? QString() : label.mid(open + 1, 12);
}
} // namespace

TreeCommands::TreeCommands(Engine &engine) : m_engine(engine) {}

int TreeCommands::level(const QModelIndex &node) const
{
    if (!node.isValid())
        return -1;
    int depth = 0;
    for (QModelIndex p = node.parent(); p.isValid(); p = p.parent())
        ++depth;
    return depth;
}

QString TreeCommands::text(const QModelIndex &node) const
{
    return node.isValid() ? node.data(Qt::DisplayRole).toString() : QString();
}

int TreeCommands::deviceCount(const QModelIndex &subGroup) const
{
    return level(subGroup) == 1 ? m_engine.tree.rowCount(subGroup) : 0;
}

bool TreeCommands::windowsOpen() const
{
    return m_engine.mdiChildCount() > 0;
}

void TreeCommands::saveBoth()
{
    m_engine.saveTree();
    m_engine.saveDeviceList();
}

TreeCommandsMenu TreeCommands::popupOpened(const QModelIndex &node)
{
    m_engine.stopTreeUpdate();
    switch (level(node)) {
    case 0:
        return TreeCommandsMenu::forNode(TreeCommandsMenu::Node::Group, text(node));
    case 1:
        return TreeCommandsMenu::forNode(TreeCommandsMenu::Node::SubGroup, text(node), text(node.parent()),
                                         deviceCount(node) > 0);
    case 2:
        return TreeCommandsMenu::forNode(TreeCommandsMenu::Node::Device, text(node), text(node.parent()));
    default:
        return TreeCommandsMenu::forNode(TreeCommandsMenu::Node::None);
    }
}

void TreeCommands::showDeviceList(const QModelIndex &node)
{
    if (deviceCount(node) > 0) {
        openDeviceList(node);
        return;
    }
    m_engine.startTreeUpdate();
}

void TreeCommands::treeUpdateStart()
{
    m_engine.startTreeUpdate();
}

void TreeCommands::addGroup()
{
    m_engine.stopTreeUpdate();
    Prompter &prompter = m_engine.prompter();
    const std::optional<QString> name = prompter.inputText("Add group", "Please enter the group name :");
    if (!name) {
        m_engine.startTreeUpdate();
        return;
    }
    DeviceTreeModel &tree = m_engine.tree;
    for (int r = 0; r < tree.rowCount(); ++r) {
        if (text(tree.index(r, 0)) == *name) {
            prompter.message(Prompter::Box::Warning, "Already group name exist.");
            return;
        }
    }
    tree.addGroup(*name);
    tree.sortAll();
    m_engine.startTreeUpdate();
}

void TreeCommands::addSubGroup(const QModelIndex &groupIndex)
{
    if (level(groupIndex) != 0)
        return;
    const QPersistentModelIndex group(groupIndex);
    m_engine.stopTreeUpdate();
    Prompter &prompter = m_engine.prompter();
    const std::optional<QString> name = prompter.inputText("Add sub group", "Please enter the sub group name :");
    if (!name) {
        m_engine.startTreeUpdate();
        return;
    }
    DeviceTreeModel &tree = m_engine.tree;
    for (int r = 0; r < tree.rowCount(group); ++r) {
        if (text(tree.index(r, 0, group)) == *name) {
            prompter.message(Prompter::Box::Warning, "Already used group name");
            return;
        }
    }
    tree.addChild(group, *name);
    tree.setExpanded(group, true);
    tree.sortAll();
    m_engine.startTreeUpdate();
}

bool TreeCommands::renameApplies(const QModelIndex &node, const QString &newText)
{
    DeviceTable &table = m_engine.deviceTable;
    const QString old = text(node);
    auto rows = [&](const std::function<bool(int)> &match) {
        QList<int> out;
        for (int r = 0; r < table.rowCount(); ++r)
            if (!table.cell(r, DeviceTable::Mac).isEmpty() && match(r))
                out << r;
        return out;
    };
    switch (level(node)) {
    case 2: {
        const QString subGroup = text(node.parent());
        const QString group = text(node.parent().parent());
        const QList<int> inSubGroup = rows([&](int r) {
            return table.cell(r, DeviceTable::Group) == group && table.cell(r, DeviceTable::SubGroup) == subGroup;
        });
        for (int r : inSubGroup)
            if (table.cell(r, DeviceTable::DisplayName) == newText)
                return false;
        for (int r : inSubGroup) {
            if (table.cell(r, DeviceTable::DisplayName) == old) {
                table.setCell(r, DeviceTable::DisplayName, newText);
                break;
            }
        }
        return true;
    }
    case 1: {
        const QString group = text(node.parent());
        if (!rows([&](int r) {
                 return table.cell(r, DeviceTable::Group) == group && table.cell(r, DeviceTable::SubGroup) == newText;
             }).isEmpty())
            return false;
        for (int r : rows([&](int r) {
                 return table.cell(r, DeviceTable::Group) == group && table.cell(r, DeviceTable::SubGroup) == old;
             }))
            table.setCell(r, DeviceTable::SubGroup, newText);
        return true;
    }
    case 0:
        if (!rows([&](int r) { return table.cell(r, DeviceTable::Group) == newText; }).isEmpty())
            return false;
        for (int r : rows([&](int r) { return table.cell(r, DeviceTable::Group) == old; }))
            table.setCell(r, DeviceTable::Group, newText);
        return true;
    default:
        return false;
    }
}

void TreeCommands::rename(const QModelIndex &nodeIndex)
{
    const int nodeLevel = level(nodeIndex);
    if (nodeLevel < 0)
        return;
    Prompter &prompter = m_engine.prompter();
    if (nodeLevel == 2) {
        const QString caption = text(nodeIndex.parent().parent()) + "/" + text(nodeIndex.parent());
        if (deviceListWindowOpen(caption)) {
            prompter.message(Prompter::Box::Warning,
                             "Device windows opened. \rfirst, close all windows and then try again.");
            return;
        }
    } else if (windowsOpen()) {
        prompter.message(Prompter::Box::Warning, windowsOpenText);
        return;
    }
    const QPersistentModelIndex node(nodeIndex);
    m_engine.stopTreeUpdate();
    const std::optional<QString> newText =
        prompter.inputText("Rename", "Please enter the rename string :", text(node));
    if (newText && node.isValid()) {
        if (renameApplies(node, *newText)) {
            m_engine.tree.setData(node, *newText, Qt::EditRole);
            saveBoth();
        } else {
            prompter.message(Prompter::Box::Warning, "already name exist");
        }
    }
    m_engine.startTreeUpdate();
}

int TreeCommands::rowOfDevice(const QModelIndex &device) const
{
    const DeviceTable &table = m_engine.deviceTable;
    const QString label = text(device);
    const QString subGroup = text(device.parent());
    const QString group = text(device.parent().parent());
    for (int r = 0; r < table.rowCount(); ++r) {
        if (table.cell(r, DeviceTable::Mac).isEmpty())
            continue;
        if (table.cell(r, DeviceTable::Group) != group || table.cell(r, DeviceTable::SubGroup) != subGroup
            || table.cell(r, DeviceTable::DisplayName) != label)
            continue;
        if (group == defaultName && table.cell(r, DeviceTable::Mac) != macOfLabel(label))
            continue;
        return r;
    }
    return -1;
}

void TreeCommands::freeRow(int row)
{
    const QString mac = m_engine.deviceTable.cell(row, DeviceTable::Mac);
    m_engine.deviceTable.clearRow(row);
    const int socket = m_engine.sockets.find(mac);
    if (socket >= 0) {
        TBindArray &record = m_engine.sockets.at(socket);
        record.Group.clear();
        record.SubGroup.clear();
        record.Mac.clear();
    }
}

void TreeCommands::clearRowsWhere(const std::function<bool(int row)> &match)
{
    DeviceTable &table = m_engine.deviceTable;
    for (int r = 0; r < table.rowCount(); ++r)
        if (!table.cell(r, DeviceTable::Mac).isEmpty() && match(r))
            freeRow(r);
}

void TreeCommands::removeDevice(const QModelIndex &device, bool deleteNode)
{
    const int row = rowOfDevice(device);
    const QString mac = row >= 0 ? m_engine.deviceTable.cell(row, DeviceTable::Mac) : QString();
    if (deleteNode) {
        m_engine.log(QStringLiteral("delete tree ok. <%1>").arg(text(device)));
        m_engine.tree.removeRow(device.row(), device.parent());
    }
    if (row < 0)
        return;
    freeRow(row);
    m_engine.detail.removeSection(mac);
    saveBoth();
}

void TreeCommands::deleteDevice(const QModelIndex &deviceIndex)
{
    if (level(deviceIndex) != 2)
        return;
    Prompter &prompter = m_engine.prompter();
    if (windowsOpen()) {
        prompter.message(Prompter::Box::Warning,
                         "Device/statistics already windows opened. \rfirst, close all windows and then try again.");
        return;
    }
    const QPersistentModelIndex device(deviceIndex);
    m_engine.stopTreeUpdate();
    if (prompter.confirm("Selected device <" + text(device) + "> delete ?") && device.isValid())
        removeDevice(device, true);
    m_engine.startTreeUpdate();
}

void TreeCommands::deleteDevices(const QModelIndex &subGroupIndex)
{
    if (level(subGroupIndex) != 1)
        return;
    Prompter &prompter = m_engine.prompter();
    if (windowsOpen()) {
        prompter.message(Prompter::Box::Warning, windowsOpenText);
        return;
    }
    const QPersistentModelIndex subGroup(subGroupIndex);
    m_engine.stopTreeUpdate();
    if (prompter.confirm("Sub group <" + text(subGroup) + "> all devices delete ?") && subGroup.isValid()) {
        DeviceTreeModel &tree = m_engine.tree;
        const int count = tree.rowCount(subGroup);
        if (count == 0) {
            prompter.message(Prompter::Box::Warning, "device not found.");
        } else {
            for (int r = 0; r < count; ++r)
                removeDevice(tree.index(r, 0, subGroup), false);
            tree.removeRows(0, count, subGroup);
            m_engine.saveTree();
            prompter.message(Prompter::Box::Information, "All devices delete complete");
        }
    }
    m_engine.startTreeUpdate();
}

void TreeCommands::deleteGroup(const QModelIndex &groupIndex)
{
    if (level(groupIndex) != 0)
        return;
    Prompter &prompter = m_engine.prompter();
    if (windowsOpen()) {
        prompter.message(Prompter::Box::Warning, windowsOpenText);
        return;
    }
    const QPersistentModelIndex group(groupIndex);
    m_engine.stopTreeUpdate();
    const QString name = text(group);
    if (prompter.confirm("Group <" + name + "> delete ?") && group.isValid()) {
        // The devices' detail sections stay: a device that reports again finds them.
        clearRowsWhere([&](int r) { return m_engine.deviceTable.cell(r, DeviceTable::Group) == name; });
        m_engine.tree.removeRow(group.row(), group.parent());
        saveBoth();
        prompter.message(Prompter::Box::Information, "delete complete");
    }
    m_engine.startTreeUpdate();
}

void TreeCommands::deleteSubGroup(const QModelIndex &subGroupIndex)
{
    if (level(subGroupIndex) != 1)
        return;
    Prompter &prompter = m_engine.prompter();
    if (windowsOpen()) {
        prompter.message(Prompter::Box::Warning, windowsOpenText);
        return;
    }
    const QPersistentModelIndex subGroup(subGroupIndex);
    m_engine.stopTreeUpdate();
    const QString name = text(subGroup);
    const QString group = text(subGroup.parent());
    if (prompter.confirm("Sub group <" + name + "> delete ?") && subGroup.isValid()) {
        const DeviceTable &table = m_engine.deviceTable;
        clearRowsWhere([&](int r) {
            return table.cell(r, DeviceTable::Group) == group && table.cell(r, DeviceTable::SubGroup) == name;
        });
        m_engine.tree.removeRow(subGroup.row(), subGroup.parent());
        saveBoth();
        prompter.message(Prompter::Box::Information, "delete complete");
    }
    m_engine.startTreeUpdate();
}

void TreeCommands::dragOver()
{
    m_engine.stopTreeUpdate();
}

void TreeCommands::drop(const QModelIndex &source, const QModelIndex &target)
{
    m_engine.stopTreeUpdate();
    if (!source.isValid() || !target.isValid()) {
        m_engine.log("Tree Drag error. <Out of range..>");
    } else if (level(source) == 2 && level(target) == 1) {
        moveDevice(source, target);
    } else if (level(source) == 1 && level(target) == 0) {
        moveSubGroup(source, target);
    }
    m_engine.startTreeUpdate();
}

TreeCommands::Move TreeCommands::moveDevice(const QModelIndex &deviceIndex, const QModelIndex &targetIndex)
{
    DeviceTreeModel &tree = m_engine.tree;
    DeviceTable &table = m_engine.deviceTable;
    const QPersistentModelIndex device(deviceIndex);
    const QPersistentModelIndex target(targetIndex);
    const QString label = text(device);
    const QString s0 = text(device.parent());
    const QString g = text(device.parent().parent());
    const QString ts = text(target);
    const QString tg = text(target.parent());

    auto moveNode = [&] {
        const QModelIndex from = device.parent();
        tree.moveRow(from, device.row(), target, tree.rowCount(target));
    };

    if (g == tg && s0 == ts) {
        moveNode();
        m_engine.saveTree();
        return Move::Accepted;
    }

    QString mac;
    QString newLabel = label;
    if (s0 == defaultName) {
        mac = macOfLabel(label);
    } else {
        for (int r = 0; r < table.rowCount(); ++r) {
            if (!table.cell(r, DeviceTable::Mac).isEmpty() && table.cell(r, DeviceTable::Group) == g
                && table.cell(r, DeviceTable::SubGroup) == s0 && table.cell(r, DeviceTable::DisplayName) == label) {
                mac = table.cell(r, DeviceTable::Mac);
                if (ts == defaultName)
                    newLabel = QStringLiteral("%1<%2>").arg(table.cell(r, DeviceTable::Name), mac);
                break;
            }
        }
    }

    for (int r = 0; r < tree.rowCount(target); ++r) {
        if (text(tree.index(r, 0, target)) == label) {
            m_engine.prompter().message(Prompter::Box::Warning, "Already device name exist");
            return Move::Refused;
        }
    }

    const int row = mac.isEmpty() ? -1 : table.findRowByMac(mac);
    if (row >= 0) {
        const bool toDefaultGroup = tg == defaultName;
        table.setCell(row, DeviceTable::Group, toDefaultGroup ? defaultName : tg);
        table.setCell(row, DeviceTable::SubGroup, toDefaultGroup ? defaultName : ts);
        table.setCell(row, DeviceTable::DisplayName, newLabel);
    }
    moveNode();
    if (ts == defaultName && newLabel != label) {
        const QModelIndex moved = tree.index(tree.rowCount(target) - 1, 0, target);
        tree.setData(moved, newLabel, Qt::EditRole);
    }
    saveBoth();
    return Move::Accepted;
}

TreeCommands::Move TreeCommands::moveSubGroup(const QModelIndex &subGroupIndex, const QModelIndex &targetIndex)
{
    DeviceTreeModel &tree = m_engine.tree;
    const QPersistentModelIndex subGroup(subGroupIndex);
    const QPersistentModelIndex target(targetIndex);
    const QString sg = text(subGroup);
    const QString g = text(subGroup.parent());
    const QString tg = text(target);
    if (g == tg)
        return Move::Refused;
    if (sg == defaultName || tg == defaultName) {
        m_engine.prompter().message(Prompter::Box::Warning, "Can not move");
        return Move::Refused;
    }
    for (int r = 0; r < tree.rowCount(target); ++r)
        if (text(tree.index(r, 0, target)) == sg)
            return Move::Refused;

    DeviceTable &table = m_engine.deviceTable;
    for (int r = 0; r < table.rowCount(); ++r)
        if (!table.cell(r, DeviceTable::Mac).isEmpty() && table.cell(r, DeviceTable::Group) == g
            && table.cell(r, DeviceTable::SubGroup) == sg)
            table.setCell(r, DeviceTable::Group, tg);
    tree.moveRow(subGroup.parent(), subGroup.row(), target, tree.rowCount(target));
    tree.setExpanded(tree.index(tree.rowCount(target) - 1, 0, target), true);
    saveBoth();
    return Move::Accepted;
}

void TreeCommands::doubleClick(const QModelIndex &node, bool flag)
{
    m_engine.stopTreeUpdate();
    m_engine.AliveRcvChkTimer.stop();
    if (flag) {
        if (level(node) == 1 && deviceCount(node) > 0)
            openDeviceList(node);
        else if (level(node) == 2)
            openStatistics(node);
    }
    m_engine.startTreeUpdate();
    m_engine.AliveRcvChkTimer.start();
}
