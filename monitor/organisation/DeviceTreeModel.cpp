/*
 * A single-column Qt item model over a tree of TreeNode objects. Each node owns its children
 * through unique_ptr, and an invisible root holds the groups, whose sub groups hold devices. Each
 * QModelIndex carries its node's pointer, so nodeFromIndex and indexFromNode convert between the
 * two, and the root maps to the invalid index. Edits wrap the changes to the child vectors in the
 * matching begin/end insert, remove, move or reset calls, or emit a signal afterwards, so attached
 * views stay in step. Lookups match node text exactly, and a device label ends in "<MAC>".
 */
#include "monitor/organisation/DeviceTreeModel.h"

#include <algorithm>
#include <functional>

const QString DeviceTreeModel::DefaultName = QStringLiteral("Default");

DeviceTreeModel::DeviceTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<TreeNode>())
{
}

DeviceTreeModel::~DeviceTreeModel() = default;

QModelIndex DeviceTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 exists; an out-of-range row gives no child and so an invalid index.
    if (column != 0)
        return {};
    const TreeNode *parentNode = parent.isValid() ? nodeFromIndex(parent) : m_root.get();
    if (!parentNode)
        return {};
    TreeNode *child = parentNode->child(row);
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex DeviceTreeModel::parent(const QModelIndex &child) const
{
    const TreeNode *node = nodeFromIndex(child);
    // Top-level nodes have the root as parent, and the root maps to the invalid index.
    if (!node || !node->parent() || node->parent() == m_root.get())
        return {};
    return indexFromNode(node->parent());
}

int DeviceTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const TreeNode *node = parent.isValid() ? nodeFromIndex(parent) : m_root.get();
    return node ? node->childCount() : 0;
}

int DeviceTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant DeviceTreeModel::data(const QModelIndex &index, int role) const
{
    const TreeNode *node = nodeFromIndex(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->text();
    case ImageIndexRole:
        return node->imageIndex();
    case ExpandedRole:
        return node->isExpanded();
    case LevelRole:
        return node->level();
    default:
        return {};
    }
}

TreeNode *DeviceTreeModel::nodeFromIndex(const QModelIndex &index) const
{
    // An index from another model is refused instead of having its pointer cast.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TreeNode *>(index.internalPointer());
}

QModelIndex DeviceTreeModel::indexFromNode(const TreeNode *node) const
{
    // The root and nodes without a parent have no index.
    if (!node || node == m_root.get() || !node->parent())
        return {};
    return createIndex(node->row(), 0, const_cast<TreeNode *>(node));
}

TreeNode *DeviceTreeModel::addGroup(const QString &text)
{
    return addChild(m_root.get(), text, GroupImage);
}

TreeNode *DeviceTreeModel::addChild(TreeNode *parent, const QString &text, int imageIndex)
{
    if (!parent)
        parent = m_root.get();
    // Always appends: a parent with 3 children gets the new node at row 3.
    const int row = parent->childCount();
    // begin is called before the push and end after it, so views see the row only once it exists.
    beginInsertRows(indexFromNode(parent), row, row);
    auto node = std::make_unique<TreeNode>();
    node->m_text = text;
    node->m_imageIndex = imageIndex;
    node->m_parent = parent;
    TreeNode *added = node.get();
    // The parent takes ownership; the returned pointer stays valid until the node is removed or
    // the tree is cleared.
    parent->m_children.push_back(std::move(node));
    endInsertRows();
    return added;
}

void DeviceTreeModel::remove(TreeNode *node)
{
    if (!node || node == m_root.get() || !node->parent())
        return;
    TreeNode *parent = node->parent();
    const int row = node->row();
    beginRemoveRows(indexFromNode(parent), row, row);
    // Erasing destroys the node and its whole subtree, so any pointer into that subtree is left
    // dangling.
    parent->m_children.erase(parent->m_children.begin() + row);
    endRemoveRows();
}

bool DeviceTreeModel::moveToLastChild(TreeNode *node, TreeNode *newParent)
{
    if (!newParent)
        newParent = m_root.get();
    if (!node || node == m_root.get())
        return false;
    // Walks up from newParent to the root, refusing to move a node under itself or under one of
    // its descendants.
    for (const TreeNode *p = newParent; p; p = p->parent())
        if (p == node)
            return false;
    TreeNode *oldParent = node->parent();
    const int row = node->row();
    // Returns true without any signal when the node is already the last child.
    if (oldParent == newParent && row == oldParent->childCount() - 1)
        return true; // already the last child
    // The destination counts the rows before removal; to move row 0 of 3 to the end of the same
    // parent, it is 3.
    const int destination = newParent->childCount();
    // If beginMoveRows refuses the move, nothing has changed.
    if (!beginMoveRows(indexFromNode(oldParent), row, row, indexFromNode(newParent), destination))
        return false;
    // Takes ownership out of the slot first, because erase alone would destroy the node.
    std::unique_ptr<TreeNode> owned = std::move(oldParent->m_children[size_t(row)]);
    oldParent->m_children.erase(oldParent->m_children.begin() + row);
    owned->m_parent = newParent;
    newParent->m_children.push_back(std::move(owned));
    endMoveRows();
    return true;
}

void DeviceTreeModel::rename(TreeNode *node, const QString &text)
{
    // Unchanged text emits nothing.
    if (!node || node == m_root.get() || node->m_text == text)
        return;
    node->m_text = text;
    notifyChanged(node, {Qt::DisplayRole, Qt::EditRole});
}

void DeviceTreeModel::setImageIndex(TreeNode *node, int imageIndex)
{
    if (!node || node == m_root.get() || node->m_imageIndex == imageIndex)
        return;
    node->m_imageIndex = imageIndex;
    notifyChanged(node, {ImageIndexRole});
}

void DeviceTreeModel::setExpanded(TreeNode *node, bool expanded)
{
    if (!node || node == m_root.get() || node->m_expanded == expanded)
        return;
    node->m_expanded = expanded;
    // Only expandedChanged, never dataChanged: a tree view that expands all its items
    // reports each one from inside its own layout pass, and a dataChanged there makes it
    // measure its column again, which reallocates the item list the pass is walking.
    emit expandedChanged(indexFromNode(node), expanded);
}

void DeviceTreeModel::setAllDeviceImages(int imageIndex)
{
    // preOrder gives a snapshot, and setImageIndex changes no structure, so the list stays valid
    // while it is walked.
    for (TreeNode *node : preOrder())
        if (node->isDevice())
            setImageIndex(node, imageIndex);
}

void DeviceTreeModel::reveal(const TreeNode *node) { emit revealRequested(indexFromNode(node)); }

void DeviceTreeModel::clear()
{
    beginResetModel();
    m_root->m_children.clear();
    endResetModel();
}

void DeviceTreeModel::buildDefault()
{
    // Leaves exactly one group and one sub group, both named DefaultName and both expanded.
    clear();
    TreeNode *group = addGroup(DefaultName);
    TreeNode *subGroup = addChild(group, DefaultName, SubGroupImage);
    setExpanded(group, true);
    setExpanded(subGroup, true);
}

void DeviceTreeModel::sortChildren(TreeNode *node)
{
    // stable_sort keeps siblings with equal text in their existing order; the recursion sorts
    // every level below.
    std::stable_sort(node->m_children.begin(), node->m_children.end(),
                     [](const std::unique_ptr<TreeNode> &a, const std::unique_ptr<TreeNode> &b) {
                         return QString::localeAwareCompare(a->m_text, b->m_text) < 0;
                     });
    for (auto &child : node->m_children)
        sortChildren(child.get());
}

void DeviceTreeModel::sortAll()
{
    // Persistent indexes hold node pointers. The code records each index's node before sorting and
    // recomputes its row afterwards, so views keep their selection and current item.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QList<TreeNode *> nodes;
    nodes.reserve(before.size());
    for (const QModelIndex &index : before)
        nodes.append(nodeFromIndex(index));
    sortChildren(m_root.get());
    QModelIndexList after;
    after.reserve(before.size());
    for (TreeNode *node : nodes)
        after.append(indexFromNode(node));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

QList<TreeNode *> DeviceTreeModel::preOrder() const
{
    QList<TreeNode *> nodes;
    // A std::function lets the lambda call itself. The root is left out, and each parent comes
    // before its children.
    std::function<void(TreeNode *)> visit = [&](TreeNode *node) {
        for (auto &child : node->m_children) {
            nodes.append(child.get());
            visit(child.get());
        }
    };
    visit(m_root.get());
    return nodes;
}

TreeNode *DeviceTreeModel::findGroup(const QString &text) const
{
    return findChild(m_root.get(), text);
}

TreeNode *DeviceTreeModel::findChild(const TreeNode *parent, const QString &text) const
{
    // A null parent means the root; the first child with the exact, case-sensitive text wins.
    if (!parent)
        parent = m_root.get();
    for (const auto &child : parent->m_children)
        if (child->m_text == text)
            return child.get();
    return nullptr;
}

TreeNode *DeviceTreeModel::findDevice(const QString &group, const QString &subGroup, const QString &displayName) const
{
    // Returns the first device matching all three texts; later duplicates are never reached.
    for (const auto &g : m_root->m_children) {
        if (g->m_text != group)
            continue;
        for (const auto &s : g->m_children) {
            if (s->m_text != subGroup)
                continue;
            for (const auto &d : s->m_children)
                if (d->m_text == displayName)
                    return d.get();
        }
    }
    return nullptr;
}

TreeNode *DeviceTreeModel::findDeviceLabelledWith(const QString &mac) const
{
    if (mac.isEmpty())
        return nullptr;
    // For "0011223344AA" the tag is "<0011223344AA>", matched case-sensitively at the end of the
    // label.
    const QString tag = QLatin1Char('<') + mac + QLatin1Char('>');
    for (const auto &g : m_root->m_children)
        for (const auto &s : g->m_children)
            for (const auto &d : s->m_children)
                if (d->m_text.endsWith(tag, Qt::CaseSensitive))
                    return d.get();
    return nullptr;
}

TreeNode *DeviceTreeModel::lastDefaultSubGroup() const
{
    // The last sub group named DefaultName in tree order, or null if there is none.
    TreeNode *last = nullptr;
    for (const auto &g : m_root->m_children)
        for (const auto &s : g->m_children)
            if (s->m_text == DefaultName)
                last = s.get();
    return last;
}

TreeNode *DeviceTreeModel::refreshDefaultLabel(const QString &name, const QString &mac)
{
    if (mac.isEmpty())
        return nullptr;
    const QString tag = QLatin1Char('<') + mac + QLatin1Char('>');
    for (const auto &g : m_root->m_children) {
        for (const auto &s : g->m_children) {
            // Only devices under sub groups named DefaultName are considered; the first match is
            // renamed, and rename emits nothing if the label is already current.
            if (s->m_text != DefaultName)
                continue;
            for (const auto &d : s->m_children) {
                if (d->m_text.endsWith(tag, Qt::CaseSensitive)) {
                    rename(d.get(), defaultLabel(name, mac));
                    return d.get();
                }
            }
        }
    }
    return nullptr;
}

QString DeviceTreeModel::defaultLabel(const QString &name, const QString &mac)
{
    // For example, "Lab" and "0011223344AA" give "Lab<0011223344AA>".
    return name + QLatin1Char('<') + mac + QLatin1Char('>');
}

void DeviceTreeModel::notifyChanged(TreeNode *node, const QList<int> &roles)
{
    const QModelIndex index = indexFromNode(node);
    // A range of a single cell, from index to index.
    emit dataChanged(index, index, roles);
}
