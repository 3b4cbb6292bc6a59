/*
 * A node's row and level are computed from the parent links on each call and not stored in the
 * node.
 */
#include "monitor/organisation/TreeNode.h"

int TreeNode::imageIndex() const
{
    const int depth = level();
    if (depth == 0 || depth == 1)
        return depth;
    return m_imageIndex;
}

TreeNode *TreeNode::child(int row) const
{
    if (row < 0 || row >= childCount())
        return nullptr;
    return m_children[size_t(row)].get();
}

int TreeNode::row() const
{
    if (!m_parent)
        return 0;
    const auto &siblings = m_parent->m_children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return int(i);
    // -1 only if the parent does not list this node among its children.
    return -1;
}

int TreeNode::level() const
{
    int depth = -1;
    for (const TreeNode *node = m_parent; node; node = node->m_parent)
        ++depth;
    return depth;
}
