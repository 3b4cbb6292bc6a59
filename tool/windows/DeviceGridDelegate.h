#pragma once

#include <QStyledItemDelegate>

// Cell editors of the device grid: each column keeps at most its longest text, the
// address columns (4 on) take only address keys, and the first change typed into a
// row is reported so the window can tick that row's Apply box.
class DeviceGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

signals:
    void rowEditStarted(int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
