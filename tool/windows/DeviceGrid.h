#pragma once

#include <QTableView>

// The device grid: moving between cells with the keyboard (Tab, Back-tab, Left, Right,
// Home, End) passes over the read-only cells, so the operator goes from one cell that
// can be changed (a text cell or the Apply box) to the next.
class DeviceGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

    int rowCount() const;
    int currentRow() const { return currentIndex().row(); }
    int currentColumn() const { return currentIndex().column(); }
    void setCurrentCell(int row, int column);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    bool canChange(int row, int column) const;
    // The first cell that can be changed from (row, column) on, stepping by `step` columns
    // and, when `wrap` is set, on to the next or previous rows; invalid when there is none.
    QModelIndex changeableFrom(int row, int column, int step, bool wrap) const;
};
