/*
 * Adapts the device tree model for the view without changing it. The decoration is drawn by
 * TreeImageList from the model's ImageIndexRole value. Display and tooltip text pass through
 * VisibleText::show. Every valid item can be dragged and dropped on, and none can be edited.
 */
#include "monitor/organisation/windows/TreeIconProxy.h"

#include "common/VisibleText.h"

#include "monitor/organisation/DeviceTreeModel.h"
#include "monitor/organisation/windows/TreeImageList.h"

TreeIconProxy::TreeIconProxy(QObject *parent) : QIdentityProxyModel(parent) {}

QVariant TreeIconProxy::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole) {
        // A node with no image index gets no decoration rather than an empty icon.
        const QVariant image = QIdentityProxyModel::data(index, DeviceTreeModel::ImageIndexRole);
        return image.isValid() ? QVariant(TreeImageList::icon(image.toInt())) : QVariant();
    }
    // The whole label, for one that the panel shows only in part; a direction mark
    // in it is written out, so that no label reads backwards.
    if (role == Qt::ToolTipRole || role == Qt::DisplayRole) {
        // Both roles read the source's DisplayRole, so the tooltip always carries the same full
        // text as the label.
        const QVariant label = QIdentityProxyModel::data(index, Qt::DisplayRole);
        return label.isValid() ? QVariant(VisibleText::show(label.toString())) : label;
    }
    return QIdentityProxyModel::data(index, role);
}

Qt::ItemFlags TreeIconProxy::flags(const QModelIndex &index) const
{
    // Editing is removed even where the source model allows it.
    Qt::ItemFlags f = QIdentityProxyModel::flags(index) & ~Qt::ItemIsEditable;
    // The root (invalid index) gets no drag or drop flags, so drops land only on items.
    if (index.isValid())
        f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return f;
}

Qt::DropActions TreeIconProxy::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions TreeIconProxy::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}
