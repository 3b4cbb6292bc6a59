/*
 * Carries out the device tree's popup, add, rename, delete, drag-and-drop and double-click
 * commands through the engine, keeping the tree model and the engine's device table in step. Most
 * commands stop the engine's tree update first and start it again at the end; the popup only stops
 * it, leaving the restart to the command chosen or to treeUpdateStart. Nodes are told apart by
 * level: 0 group, 1 sub group, 2 device. Device table rows are matched by their group, sub group
 * and label texts, and the loops here pass over rows with an empty MAC cell. After a change, the
 * tree and the device list are saved through the engine.
 */
#include "monitor/organisation/TreeCommands.h"

#include "common/Prompter.h"
#include "monitor/core/Engine.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/DeviceTreeModel.h"

namespace {
const QString defaultName = QStringLiteral("Default");
const QString windowsOpenText =
    QStringLiteral("Device/statistics windows already opened. \rfirst, close all windows and then try again.");

// A null node gets level -1, which matches no level test below, so a command given no node does
// nothing.
int levelOf(const TreeNode *node)
{
    return node ? node->level() : -1;
}

QString textOf(const TreeNode *node)
{
    return node ? node->text() : QString();
}

// The MAC text of a Default label "name<MAC>": the 12 characters in the angle
// brackets at its end (the name itself may hold "<").
QString macOfLabel(const QString &label)
{
    const qsizetype size = label.size();
    // Needs at least "<", 12 characters and ">": for "Printer<AABBCCDDEEFF>" (size 21), index 7
    // holds "<", and the 12 characters from index 8 are returned; any other shape gives an empty
    // text.
    if (size < 14 || !label.endsWith(QLatin1Char('>')) || label.at(size - 14) != QLatin1Char('<'))
        return {};
    return label.mid(size - 13, 12);
}

// Looks at direct children only, with an exact, case-sensitive comparison.
bool hasChildNamed(const TreeNode *parent, const QString &text)
{
    for (int r = 0; r < parent->childCount(); ++r)
        if (parent->child(r)->text() == text)
            return true;
    return false;
}
} // namespace

TreeCommands::TreeCommands(Engine &engine) : m_engine(engine) {}

int TreeCommands::deviceCount(const TreeNode *subGroup)
{
    // Only a sub group counts its devices; a group, a device or null gives 0, so the device list
    // never opens for them.
    return levelOf(subGroup) == 1 ? subGroup->childCount() : 0;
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

TreeCommandsMenu TreeCommands::popupOpened(TreeNode *node)
{
    // The update is not restarted here; showDeviceList, treeUpdateStart or the chosen command
    // starts it again.
    m_engine.stopTreeUpdate();
    using Node = TreeCommandsMenu::Node;
    switch (levelOf(node)) {
    case 0:
        return TreeCommandsMenu::forNode(Node::Group, node->text());
    case 1:
        // The sub group menu also gets the group's text and whether the sub group has any devices.
        return TreeCommandsMenu::forNode(Node::SubGroup, node->text(), textOf(node->parent()), deviceCount(node) > 0);
    case 2:
        return TreeCommandsMenu::forNode(Node::Device, node->text(), textOf(node->parent()));
    default:
        return TreeCommandsMenu::forNode(Node::None);
    }
}

void TreeCommands::showDeviceList(TreeNode *node)
{
    // The popup stopped the tree update; it runs again whether or not a window opened.
    if (deviceCount(node) > 0)
        openDeviceList(node);
    m_engine.startTreeUpdate();
}

void TreeCommands::treeUpdateStart()
{
    m_engine.startTreeUpdate();
}

std::optional<QString> TreeCommands::askName(const QString &title, const QString &label, const QString &initial)
{
    Prompter &prompter = m_engine.prompter();
    std::optional<QString> name = prompter.inputText(title, label, initial);
    // A cancelled prompt passes straight through as no name.
    if (!name)
        return name;
    // Names are stored in TreeList.txt, where leading blanks mean depth, and in the
    // comma-separated DeviceList.txt: such a name would not read back the same and
    // its devices would drop out of the tree at the next start.
    for (QChar &c : *name)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    *name = name->trimmed();
    // A comma is refused with a warning and gives no name, the same result as a cancel. For
    // example, "\tLab 1 \n" becomes "Lab 1", while "Lab,1" is refused.
    if (name->contains(QLatin1Char(','))) {
        prompter.message(Prompter::Box::Warning, "A name cannot contain a comma (,).");
        return std::nullopt;
    }
    // An empty group or sub group name drops its devices at the next start (a row
    // without a group is a free row); an empty label leaves a node nobody can see.
    if (name->isEmpty()) {
        prompter.message(Prompter::Box::Warning, "A name cannot be empty.");
        return std::nullopt;
    }
    return name;
}

void TreeCommands::addGroup()
{
    m_engine.stopTreeUpdate();
    Prompter &prompter = m_engine.prompter();
    const std::optional<QString> name = askName("Add group", "Please enter the group name :");
    if (!name) {
        m_engine.startTreeUpdate();
        return;
    }
    // Only top-level texts are compared, exactly, so "lab" may sit beside "Lab".
    if (hasChildNamed(m_engine.tree().root(), *name)) {
        prompter.message(Prompter::Box::Warning, "Already group name exist.");
        return;
    }
    m_engine.tree().addGroup(*name);
    m_engine.tree().sortAll();
    m_engine.startTreeUpdate();
}

void TreeCommands::addSubGroup(TreeNode *group)
{
    if (levelOf(group) != 0)
        return;
    m_engine.stopTreeUpdate();
    Prompter &prompter = m_engine.prompter();
    const std::optional<QString> name = askName("Add sub group", "Please enter the sub group name :");
    if (!name) {
        m_engine.startTreeUpdate();
        return;
    }
    // Renames can leave two groups of one name; a sub group name in any of them is taken.
    const TreeNode *root = m_engine.tree().root();
    bool taken = false;
    for (int r = 0; r < root->childCount() && !taken; ++r)
        taken = root->child(r)->text() == group->text() && hasChildNamed(root->child(r), *name);
    if (taken) {
        prompter.message(Prompter::Box::Warning, "Already used group name");
        return;
    }
    m_engine.tree().addChild(group, *name);
    // The group is expanded so that the new sub group shows; sortAll then moves it into its sorted
    // place.
    m_engine.tree().setExpanded(group, true);
    m_engine.tree().sortAll();
    m_engine.startTreeUpdate();
}

// Updates the device table for a rename and says whether the tree node may take the new text.
// Clashes are looked for in the table only, so a tree node of that name with no rows behind it
// does not block the rename. For a group or sub group, every row with a MAC text under the old
// name is moved to the new name.
bool TreeCommands::renameApplies(TreeNode *node, const QString &newText)
{
    const DeviceTable &table = m_engine.deviceTable();
    const QString old = node->text();
    // Collects, in ascending order, the rows that have a MAC text and satisfy the match.
    auto rows = [&](const std::function<bool(int)> &match) {
        QList<int> out;
        for (int r = 0; r < table.rowCount(); ++r)
            if (!table.cell(r, DeviceTable::Mac).isEmpty() && match(r))
                out << r;
        return out;
    };
    auto in = [&](int r, const QString &group, const QString &subGroup) { return table.inSubGroup(r, group, subGroup); };
    switch (node->level()) {
    case 2: {
        const QString subGroup = textOf(node->parent());
        const QString group = textOf(node->parent()->parent());
        if (table.findRowByLabel(group, subGroup, newText, true) >= 0)
            return false;
        // A device with no row of its own is still renamed in the tree; only its row's label would
        // change.
        if (const int r = table.findRowByLabel(group, subGroup, old, true); r >= 0)
            m_engine.setDeviceLabel(r, newText);
        return true;
    }
    case 1: {
        const QString group = textOf(node->parent());
        if (!rows([&](int r) { return in(r, group, newText); }).isEmpty())
            return false;
        for (int r : rows([&](int r) { return in(r, group, old); }))
            m_engine.setDeviceSubGroup(r, newText);
        return true;
    }
    case 0:
        if (!rows([&](int r) { return table.cell(r, DeviceTable::Group) == newText; }).isEmpty())
            return false;
        for (int r : rows([&](int r) { return table.cell(r, DeviceTable::Group) == old; }))
            m_engine.setDeviceGroup(r, newText);
        return true;
    default:
        return false;
    }
}

void TreeCommands::rename(TreeNode *node)
{
    const int level = levelOf(node);
    if (level < 0)
        return;
    Prompter &prompter = m_engine.prompter();
    // A device rename is only blocked by its own device list window, captioned "group/sub group";
    // a group or sub group rename needs every window closed.
    if (level == 2) {
        const QString caption = textOf(node->parent()->parent()) + "/" + textOf(node->parent());
        if (deviceListWindowOpen(caption)) {
            prompter.message(Prompter::Box::Warning,
                             "Device windows opened. \rfirst, close all windows and then try again.");
            return;
        }
    } else if (windowsOpen()) {
        prompter.message(Prompter::Box::Warning, windowsOpenText);
        return;
    }
    m_engine.stopTreeUpdate();
    const std::optional<QString> newText =
        askName("Rename", "Please enter the rename string :", node->text());
    // On a cancel or a clash nothing is saved, but the update restarts in every case.
    if (newText) {
        if (renameApplies(node, *newText)) {
            m_engine.tree().rename(node, *newText);
            saveBoth();
        } else {
            prompter.message(Prompter::Box::Warning, "already name exist");
        }
    }
    m_engine.startTreeUpdate();
}

// Returns the first row with a MAC text whose group, sub group and display name equal the node's
// texts, or -1. In the group "Default" the row's MAC must also equal the one in the label, so two
// rows that share a label there are told apart.
int TreeCommands::rowOfDevice(TreeNode *device) const
{
    const DeviceTable &table = m_engine.deviceTable();
    const QString label = device->text();
    const QString subGroup = textOf(device->parent());
    const QString group = textOf(device->parent()->parent());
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

void TreeCommands::clearRowsWhere(const std::function<bool(int row)> &match)
{
    const DeviceTable &table = m_engine.deviceTable();
    // Rows without a MAC text are never passed to the match.
    for (int r = 0; r < table.rowCount(); ++r)
        if (!table.cell(r, DeviceTable::Mac).isEmpty() && match(r))
            m_engine.removeDeviceRow(r);
}

void TreeCommands::removeDevice(TreeNode *device, bool deleteNode)
{
    const int row = rowOfDevice(device);
    // The MAC is read before the row is removed, since removeDeviceDetail needs it afterwards.
    const QString mac = row >= 0 ? m_engine.deviceTable().cell(row, DeviceTable::Mac) : QString();
    // deleteDevices passes false and removes the nodes itself afterwards, so that the node's texts
    // are still there for rowOfDevice.
    if (deleteNode) {
        m_engine.log(QStringLiteral("delete tree ok. <%1>").arg(device->text()));
        m_engine.tree().remove(device);
    }
    // A node with no table row is only taken out of the tree, and nothing is saved here.
    if (row < 0)
        return;
    m_engine.removeDeviceRow(row);
    m_engine.removeDeviceDetail(mac);
    saveBoth();
}

// Refuses while any window is open, before the update is stopped; the action runs only when the
// question is confirmed, and the update restarts either way.
void TreeCommands::confirmedDelete(const QString &refusal, const QString &question, const std::function<void()> &action)
{
    Prompter &prompter = m_engine.prompter();
    if (windowsOpen()) {
        prompter.message(Prompter::Box::Warning, refusal);
        return;
    }
    m_engine.stopTreeUpdate();
    if (prompter.confirm(question))
        action();
    m_engine.startTreeUpdate();
}

void TreeCommands::deleteDevice(TreeNode *device)
{
    if (levelOf(device) != 2)
        return;
    confirmedDelete("Device/statistics already windows opened. \rfirst, close all windows and then try again.",
                    "Selected device <" + device->text() + "> delete ?", [&] { removeDevice(device, true); });
}

void TreeCommands::deleteDevices(TreeNode *subGroup)
{
    if (levelOf(subGroup) != 1)
        return;
    confirmedDelete(windowsOpenText, "Sub group <" + subGroup->text() + "> all devices delete ?", [&] {
        Prompter &prompter = m_engine.prompter();
        if (subGroup->childCount() == 0) {
            prompter.message(Prompter::Box::Warning, "device not found.");
            return;
        }
        // Rows are removed first, while every device node still exists, since removeDevice reads
        // each node's texts; the nodes are then removed from the last one back, and the tree is
        // saved once more at the end.
        for (int r = 0; r < subGroup->childCount(); ++r)
            removeDevice(subGroup->child(r), false);
        while (subGroup->childCount() > 0)
            m_engine.tree().remove(subGroup->child(subGroup->childCount() - 1));
        m_engine.saveTree();
        prompter.message(Prompter::Box::Information, "All devices delete complete");
    });
}

void TreeCommands::deleteGroup(TreeNode *group)
{
    if (levelOf(group) != 0)
        return;
    const QString name = group->text();
    confirmedDelete(windowsOpenText, "Group <" + name + "> delete ?", [&] {
        // The devices' detail sections stay: a device that reports again finds them.
        clearRowsWhere([&](int r) { return m_engine.deviceTable().cell(r, DeviceTable::Group) == name; });
        m_engine.tree().remove(group);
        saveBoth();
        m_engine.prompter().message(Prompter::Box::Information, "delete complete");
    });
}

void TreeCommands::deleteSubGroup(TreeNode *subGroup)
{
    if (levelOf(subGroup) != 1)
        return;
    const QString name = subGroup->text();
    const QString group = textOf(subGroup->parent());
    confirmedDelete(windowsOpenText, "Sub group <" + name + "> delete ?", [&] {
        const DeviceTable &table = m_engine.deviceTable();
        // Rows go by group and sub group text, through the table's inSubGroup.
        clearRowsWhere([&](int r) { return table.inSubGroup(r, group, name); });
        m_engine.tree().remove(subGroup);
        saveBoth();
        m_engine.prompter().message(Prompter::Box::Information, "delete complete");
    });
}

// Stops the update while a drag is over the tree; drop starts it again.
void TreeCommands::dragOver()
{
    m_engine.stopTreeUpdate();
}

void TreeCommands::drop(TreeNode *source, TreeNode *target)
{
    m_engine.stopTreeUpdate();
    // Only a device dropped on a sub group, or a sub group dropped on a group, does anything;
    // other pairs only restart the update.
    if (!source || !target) {
        m_engine.log("Tree Drag error. <Out of range..>");
    } else if (source->level() == 2 && target->level() == 1) {
        moveDevice(source, target);
    } else if (source->level() == 1 && target->level() == 0) {
        moveSubGroup(source, target);
    }
    m_engine.startTreeUpdate();
}

TreeCommands::Move TreeCommands::moveDevice(TreeNode *device, TreeNode *target)
{
    const DeviceTable &table = m_engine.deviceTable();
    const QString label = device->text();
    const QString s0 = textOf(device->parent());
    const QString g = textOf(device->parent()->parent());
    const QString ts = target->text();
    const QString tg = textOf(target->parent());

    // A drop into the device's own sub group only moves it to the end, and only the tree is saved.
    if (g == tg && s0 == ts) {
        m_engine.tree().moveToLastChild(device, target);
        m_engine.saveTree();
        return Move::Accepted;
    }

    QString mac;
    QString newLabel = label;
    // A device leaving a "Default" sub group takes its MAC from its label; any other device takes
    // it from its table row and, when the target sub group is "Default", gets the label
    // "name<MAC>".
    if (s0 == defaultName) {
        mac = macOfLabel(label);
    } else {
        if (const int r = table.findRowByLabel(g, s0, label, true); r >= 0) {
            mac = table.cell(r, DeviceTable::Mac);
            if (ts == defaultName)
                newLabel = DeviceTreeModel::defaultLabel(table.cell(r, DeviceTable::Name), mac);
        }
    }

    // The old label is the one checked against the target's children, even when the device is
    // about to be relabelled.
    if (hasChildNamed(target, label)) {
        m_engine.prompter().message(Prompter::Box::Warning, "Already device name exist");
        return Move::Refused;
    }

    const int row = mac.isEmpty() ? -1 : table.findRowByMac(mac);
    if (row >= 0) {
        const bool toDefaultGroup = tg == defaultName;
        // A drop into any sub group of the group "Default" files the row under
        // "Default"/"Default": a drop on "Default"/"Spare" still stores "Default" as the row's sub
        // group.
        m_engine.placeDevice(row, toDefaultGroup ? defaultName : tg, toDefaultGroup ? defaultName : ts, newLabel);
    }
    m_engine.tree().moveToLastChild(device, target);
    // The node takes the "name<MAC>" label only when the target sub group is named "Default" and
    // the label changed.
    if (ts == defaultName && newLabel != label)
        m_engine.tree().rename(device, newLabel);
    saveBoth();
    return Move::Accepted;
}

TreeCommands::Move TreeCommands::moveSubGroup(TreeNode *subGroup, TreeNode *target)
{
    const QString sg = subGroup->text();
    const QString g = textOf(subGroup->parent());
    const QString tg = target->text();
    // A drop on the sub group's own group is refused without a message, and so is a name clash
    // below.
    if (g == tg)
        return Move::Refused;
    // A "Default" sub group never moves, and no sub group moves into a group named "Default".
    if (sg == defaultName || tg == defaultName) {
        m_engine.prompter().message(Prompter::Box::Warning, "Can not move");
        return Move::Refused;
    }
    if (hasChildNamed(target, sg))
        return Move::Refused;

    const DeviceTable &table = m_engine.deviceTable();
    // Only the group of each row changes; the sub group text stays as it was.
    for (int r = 0; r < table.rowCount(); ++r)
        if (!table.cell(r, DeviceTable::Mac).isEmpty() && table.inSubGroup(r, g, sg))
            m_engine.setDeviceGroup(r, tg);
    m_engine.tree().moveToLastChild(subGroup, target);
    m_engine.tree().setExpanded(subGroup, true);
    saveBoth();
    return Move::Accepted;
}

void TreeCommands::doubleClick(TreeNode *node, bool flag)
{
    m_engine.stopTreeUpdate();
    m_engine.pauseAliveSweep();
    // With flag false, the update and the alive sweep are only paused and resumed. Otherwise a sub
    // group with devices opens its device list, a device opens its statistics, and a group or an
    // empty sub group opens nothing.
    if (flag) {
        if (deviceCount(node) > 0)
            openDeviceList(node);
        else if (levelOf(node) == 2)
            openStatistics(node);
    }
    m_engine.startTreeUpdate();
    m_engine.resumeAliveSweep();
}
