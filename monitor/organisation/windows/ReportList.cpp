#include "monitor/organisation/windows/ReportList.h"

#include <QHeaderView>
#include <QTreeWidget>

void ReportList::setUp(QTreeWidget *list, const QString &accessibleName)
{
    list->setAccessibleName(accessibleName);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformRowHeights(true);
    list->setHeaderHidden(true);
    list->setColumnCount(0);
    // Grid lines between the cells; a selected row keeps its highlight, also when
    // the list does not have the focus.
    list->setStyleSheet("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"
                        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
}

void ReportList::makeColumns(QTreeWidget *list, const QStringList &captions)
{
    list->setColumnCount(int(captions.size()));
    list->setHeaderLabels(captions);
    list->setHeaderHidden(false);
    list->header()->setDefaultAlignment(Qt::AlignCenter);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(false);
}
