#pragma once

#include <QStringList>

class QTreeWidget;

// The report-style lists of the device list and statistics windows: no tree
// decoration, grid lines, whole rows selected, several at once, read only, the
// selection kept visible when the list loses the focus. The columns are made
// later by makeColumns: centred, each as wide as its content.
namespace ReportList {
void setUp(QTreeWidget *list, const QString &accessibleName);
void makeColumns(QTreeWidget *list, const QStringList &captions);
} // namespace ReportList
