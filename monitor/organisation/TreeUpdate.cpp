#include "monitor/organisation/TreeUpdate.h"

#include "monitor/core/Engine.h"
#include "monitor/organisation/DeviceTreeModel.h"

void TreeUpdate::run()
{
    // One run at a time, even if a window lets events through in the middle of one.
    if (m_running)
        return;
    m_running = true;
    Engine &e = m_engine;
    e.stopTreeUpdate();
    for (int row = 0; row < e.deviceTable().rowCount(); ++row) {
        const QString mac = e.deviceTable().cell(row, DeviceTable::Mac);
        if (mac.isEmpty())
            continue;
        ensureNode(row);
        e.failureMarking(e.deviceTable().cell(row, DeviceTable::Group), e.deviceTable().cell(row, DeviceTable::SubGroup), mac,
                         e.deviceTable().cell(row, DeviceTable::DisplayName));
    }
    e.startTreeUpdate();
    m_running = false;
}

void TreeUpdate::ensureNode(int row)
{
    Engine &e = m_engine;
    const QString group = e.deviceTable().cell(row, DeviceTable::Group);
    const QString subGroup = e.deviceTable().cell(row, DeviceTable::SubGroup);
    const QString name = e.deviceTable().cell(row, DeviceTable::Name);
    const QString displayName = e.deviceTable().cell(row, DeviceTable::DisplayName);
    const QString mac = e.deviceTable().cell(row, DeviceTable::Mac);
    if (!group.isEmpty() && !subGroup.isEmpty()
        && (m_tree.findDevice(group, subGroup, name) || m_tree.findDevice(group, subGroup, displayName)))
        return;
    e.log(QStringLiteral("TreeUpdate() not found. name<%1>, new name<%2>").arg(name, displayName));
    if (mac.size() != 12 || m_tree.findDeviceLabelledWith(mac))
        return;
    // The row says where the device belongs (a lost or damaged TreeList.txt leaves
    // the tree without its groups): its node goes there, created when missing,
    // under the row's label, so that its state reaches it. Only a row without a
    // place goes to the last sub group named Default.
    if (!group.isEmpty() && !subGroup.isEmpty()) {
        TreeNode *groupNode = m_tree.findGroup(group);
        if (!groupNode)
            groupNode = m_tree.addGroup(group);
        TreeNode *subGroupNode = m_tree.findChild(groupNode, subGroup);
        if (!subGroupNode)
            subGroupNode = m_tree.addChild(groupNode, subGroup);
        QString label = displayName;
        if (label.isEmpty()) {
            label = DeviceTreeModel::defaultLabel(name, mac);
            e.setDeviceLabel(row, label);
        }
        m_tree.addChild(subGroupNode, label, DeviceTreeModel::NewDeviceImage);
        m_tree.setExpanded(groupNode, true);
        m_tree.setExpanded(subGroupNode, true);
        return;
    }
    TreeNode *defaultSubGroup = m_tree.lastDefaultSubGroup();
    if (!defaultSubGroup) {
        // The file was edited so that no Default sub group is left: new devices
        // need a home, so the Default group and sub group come back.
        TreeNode *defaultGroup = m_tree.findGroup("Default");
        if (!defaultGroup)
            defaultGroup = m_tree.addGroup("Default");
        defaultSubGroup = m_tree.addChild(defaultGroup, "Default");
    }
    m_tree.addChild(defaultSubGroup, QStringLiteral("%1<%2>").arg(name, mac), 3);
    m_tree.setExpanded(defaultSubGroup, true);
}
