#pragma once

#include <QStringList>
#include <QStyledItemDelegate>
#include <QVector>

// Cell editors of the configure dialog's grids, one kind per column: read-only numbers,
// texts with a longest length, numbers 0 to 65535, drop-down lists (only their options),
// typed texts offered their options (any text may be typed), and check boxes (no editor:
// the cell is checkable).
class ConfigGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Kind { ReadOnly, Text, Number, DropDown, TypedText, Check };
    struct Column {
        QString title;
        int width;
        Kind kind;
        int longest = 0;        // Text: characters kept
        QStringList options {}; // DropDown, TypedText
    };

    ConfigGridDelegate(QVector<Column> columns, QObject *parent = nullptr);

    const QVector<Column> &columns() const { return m_columns; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QVector<Column> m_columns;
};
