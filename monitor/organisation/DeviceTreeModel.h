#pragma once

#include "monitor/organisation/TreeNode.h"

#include <QAbstractItemModel>
#include <QList>
#include <memory>

// The tree of groups, sub groups and device nodes, shown live by a tree view.
// It knows nothing of the device table: the engine and the tree commands pass the
// texts they compare. Names are compared exactly (whole text, case-sensitive).
// Pictures are the view's business; the model gives each node's image index
// (ImageIndexRole): 0 group, 1 sub group, 3 new device, 4 up, 5 failed.
class DeviceTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        ImageIndexRole = Qt::UserRole + 1,
        ExpandedRole,
        LevelRole,
    };
    enum Image {
        GroupImage = 0,
        SubGroupImage = 1,
        NewDeviceImage = 3,
        UpImage = 4,
        FailedImage = 5,
    };
    static const QString DefaultName; // "Default"

    explicit DeviceTreeModel(QObject *parent = nullptr);
    ~DeviceTreeModel() override;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Node handles and model indexes.
    TreeNode *root() const { return m_root.get(); }
    TreeNode *nodeFromIndex(const QModelIndex &index) const;
    QModelIndex indexFromNode(const TreeNode *node) const;
    bool isEmpty() const { return m_root->childCount() == 0; }

    // Editing. Each tells the views.
    TreeNode *addGroup(const QString &text);
    // A new last child; imageIndex matters for device nodes only.
    TreeNode *addChild(TreeNode *parent, const QString &text, int imageIndex = FailedImage);
    // Removes the node with all its children.
    void remove(TreeNode *node);
    // Makes the node the last child of newParent (null: a top-level node). False when
    // newParent is the node itself or lies inside it.
    bool moveToLastChild(TreeNode *node, TreeNode *newParent);
    void rename(TreeNode *node, const QString &text);
    void setImageIndex(TreeNode *node, int imageIndex);
    void setExpanded(TreeNode *node, bool expanded);
    void setAllDeviceImages(int imageIndex);
    // Asks the views to bring the node into view (revealRequested).
    void reveal(const TreeNode *node);
    void clear();
    // The default tree: "Default" with its sub group "Default", expanded.
    void buildDefault();
    // Every level ascending by text, locale-aware and case-sensitive; stable.
    void sortAll();

    // Look-ups, all in pre-order, first match.
    QList<TreeNode *> preOrder() const;
    TreeNode *findGroup(const QString &text) const;
    TreeNode *findChild(const TreeNode *parent, const QString &text) const;
    // The device node whose text, parent text and grandparent text are these.
    TreeNode *findDevice(const QString &group, const QString &subGroup, const QString &displayName) const;
    // A device node whose label carries the MAC text as a label "name<MAC>" does, at
    // its end in angle brackets; none for an empty text. A name that merely holds
    // another device's MAC text does not count.
    TreeNode *findDeviceLabelledWith(const QString &mac) const;
    // The last sub group named "Default" (where new devices go).
    TreeNode *lastDefaultSubGroup() const;

    // New device information from a device: the first device node under a sub group
    // named "Default" labelled with the MAC text (as above) gets the label "name<MAC>".
    // Returns that node, or none when there is no such node.
    TreeNode *refreshDefaultLabel(const QString &name, const QString &mac);

    // The label of a device in a "Default" sub group: "%s<%s>" of name and MAC text.
    static QString defaultLabel(const QString &name, const QString &mac);

signals:
    // The view follows this to expand or collapse the node's row.
    void expandedChanged(const QModelIndex &index, bool expanded);
    // A device node should be made visible (parents expanded, scrolled to).
    void revealRequested(const QModelIndex &index);

private:
    void notifyChanged(TreeNode *node, const QList<int> &roles);
    static void sortChildren(TreeNode *node);

    std::unique_ptr<TreeNode> m_root;
};
