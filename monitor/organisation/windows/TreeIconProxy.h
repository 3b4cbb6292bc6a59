#pragma once

#include <QIdentityProxyModel>

// Shows the device tree model in a view: each node's image index becomes its
// picture, and nodes may be dragged and dropped on (the tree commands decide what
// a drop does; the model itself is never changed by the view).
class TreeIconProxy final : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit TreeIconProxy(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
};
