#pragma once

#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

// The report-style lists of the device list and statistics windows: no tree
// decoration, grid lines, whole rows selected, several at once, read only, the
// selection kept visible when the list loses the focus. Columns are made later by
// makeColumns, centred; each grows to its widest text as texts are set through
// setText. (Measuring every cell on every change, as a view's own "resize to
// contents" does, would cost more than the rest of a refresh together.)
namespace ReportList {
void setUp(QTreeWidget *list, const QString &accessibleName);
void makeColumns(QTreeWidget *list, const QStringList &captions);
// The list's lines in order.
QList<QTreeWidgetItem *> items(const QTreeWidget *list);
// Sets a cell's text when it changed and widens its column when the text needs it.
void setText(QTreeWidgetItem *item, int column, const QString &text);
} // namespace ReportList
