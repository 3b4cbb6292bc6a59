#pragma once

#include <QString>

#include <memory>
#include <vector>

// One node of the device tree: a group (level 0), a sub group (level 1) or a device
// node (level 2). Nodes are changed only through DeviceTreeModel, which tells the
// views; a node pointer stays valid until the node is removed or the tree cleared.
class TreeNode {
public:
    const QString &text() const { return m_text; }
    // Groups and sub groups show 0 and 1 by their level; other nodes their own index.
    int imageIndex() const;
    bool isExpanded() const { return m_expanded; }

    TreeNode *parent() const { return m_parent; }
    int childCount() const { return int(m_children.size()); }
    TreeNode *child(int row) const;
    // The position among the parent's children.
    int row() const;
    // 0 for a group; the invisible root is -1.
    int level() const;
    bool isDevice() const { return level() == 2; }

private:
    friend class DeviceTreeModel;

    QString m_text;
    int m_imageIndex = 5;
    bool m_expanded = false;
    TreeNode *m_parent = nullptr;
    std::vector<std::unique_ptr<TreeNode>> m_children;
};
