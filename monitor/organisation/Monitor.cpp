/*
 * Implements the engine's DeviceTreeLink by forwarding each call to the owned DeviceTreeModel, the
 * startup loader, the tree list file writer or the TreeUpdate. Device calls find the node by its
 * group, sub group and label text, and a missing node gives -1 or no action.
 */
#include "monitor/organisation/Monitor.h"

#include "monitor/organisation/TreeListFile.h"
#include "monitor/organisation/TreeStartupLoad.h"

// Shutdown runs before any member is destroyed; m_tree, declared first, is also destroyed last,
// after the engine.
Monitor::~Monitor() { m_engine->shutdown(); }

int Monitor::deviceImage(const QString &group, const QString &subGroup, const QString &label) const
{
    const TreeNode *node = m_tree.findDevice(group, subGroup, label);
    return node ? node->imageIndex() : -1;
}

int Monitor::markDevice(const QString &group, const QString &subGroup, const QString &label, int image)
{
    TreeNode *node = m_tree.findDevice(group, subGroup, label);
    if (!node)
        return -1;
    // The previous image is returned; -1 stands for no matching node and is not one of the model's
    // image indexes.
    const int before = node->imageIndex();
    m_tree.setImageIndex(node, image);
    return before;
}

void Monitor::revealDevice(const QString &group, const QString &subGroup, const QString &label)
{
    if (const TreeNode *node = m_tree.findDevice(group, subGroup, label))
        m_tree.reveal(node);
}

void Monitor::refreshDefaultLabel(const QString &name, const QString &mac) { m_tree.refreshDefaultLabel(name, mac); }

TreeStartupResult Monitor::loadAtStartup(const QString &path, const DeviceRowExists &rowExists)
{
    return loadTreeAtStartup(m_tree, path, rowExists);
}

void Monitor::sortAll() { m_tree.sortAll(); }

void Monitor::setAllDeviceImages(int image) { m_tree.setAllDeviceImages(image); }

bool Monitor::write(const QString &path, QString *error) const { return TreeListFile::write(path, m_tree, error); }

// Copies the tree three levels deep (groups, their sub groups, and the sub groups' device labels)
// in tree order; nothing below a device node is included.
QList<DeviceTreeLink::GroupOutline> Monitor::outline() const
{
    QList<GroupOutline> groups;
    const TreeNode *root = m_tree.root();
    for (int g = 0; g < root->childCount(); ++g) {
        const TreeNode *group = root->child(g);
        GroupOutline outline{group->text(), {}};
        for (int s = 0; s < group->childCount(); ++s) {
            const TreeNode *subGroup = group->child(s);
            SubGroupOutline sub{subGroup->text(), {}};
            for (int d = 0; d < subGroup->childCount(); ++d)
                sub.deviceLabels.append(subGroup->child(d)->text());
            outline.subGroups.append(std::move(sub));
        }
        groups.append(std::move(outline));
    }
    return groups;
}

void Monitor::runUpdate() { m_update.run(); }
