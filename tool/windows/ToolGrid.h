#pragma once

#include <QTableView>

// A grid of the tool's windows over a table model, addressed by row and column.
class ToolGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

    int rowCount() const;
    int currentRow() const { return currentIndex().row(); }
    int currentColumn() const { return currentIndex().column(); }
    void setCurrentCell(int row, int column);
    // A cell's text as the model gives it.
    QString text(int row, int column) const;
};
