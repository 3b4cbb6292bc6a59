/*
 * Configures QTreeWidget lists as flat, read-only, row-selected reports with grid lines. setUp
 * prepares a list with no columns and a hidden header. makeColumns then adds the captions and
 * sizes each column to fit its caption, and setText later widens a column when a new text needs
 * more room.
 */
#include "monitor/organisation/windows/ReportList.h"

#include "common/widgets/VisibleTextDelegate.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

// Room around a text in a cell, and for the picture of the first column.
constexpr int CellPadding = 16;
constexpr int IconRoom = 22;

// Draws each cell as usual (texts from devices with their direction marks written
// out), then its right and bottom grid lines.
class GridDelegate final : public VisibleTextDelegate {
public:
    using VisibleTextDelegate::VisibleTextDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        VisibleTextDelegate::paint(painter, option, index);
        painter->save();
        // Light grey right and bottom lines on every cell together form the grid between cells.
        painter->setPen(QColor(0xD0, 0xD0, 0xD0));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

} // namespace

void ReportList::setUp(QTreeWidget *list, const QString &accessibleName)
{
    list->setAccessibleName(accessibleName);
    list->header()->setAccessibleName(accessibleName + " columns");
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformRowHeights(true);
    list->setHeaderHidden(true);
    // Columns come only from makeColumns; until then the list has none and shows no header.
    list->setColumnCount(0);
    list->setItemDelegate(new GridDelegate(list));
    // A selected row looks the same whether or not the list has the focus.
    QPalette pal = list->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    list->setPalette(pal);
}

void ReportList::makeColumns(QTreeWidget *list, const QStringList &captions)
{
    list->setColumnCount(int(captions.size()));
    list->setHeaderLabels(captions);
    list->setHeaderHidden(false);
    QHeaderView *header = list->header();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    const QFontMetrics metrics(header->font());
    // Example: a caption 60 pixels wide gets a 76-pixel column, or 98 pixels in the first column,
    // which also holds the picture.
    for (int c = 0; c < captions.size(); ++c)
        header->resizeSection(c, metrics.horizontalAdvance(captions[c]) + CellPadding + (c == 0 ? IconRoom : 0));
}

void ReportList::setText(QTreeWidgetItem *item, int column, const QString &text)
{
    // An unchanged text returns at once, so repeated updates with the same value do no measuring.
    if (item->text(column) == text)
        return;
    item->setText(column, text);
    QTreeWidget *list = item->treeWidget();
    // An item not yet added to a list only gets its text; there is no column to widen.
    if (!list)
        return;
    const int needed = list->fontMetrics().horizontalAdvance(text) + CellPadding + (column == 0 ? IconRoom : 0);
    // The column only widens here and never narrows, so a later, shorter text keeps the wider
    // column.
    if (needed > list->header()->sectionSize(column))
        list->header()->resizeSection(column, needed);
}

QList<QTreeWidgetItem *> ReportList::items(const QTreeWidget *list)
{
    QList<QTreeWidgetItem *> out;
    out.reserve(list->topLevelItemCount());
    // Only top-level items are collected; children, if any, are left out.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i);
    return out;
}
