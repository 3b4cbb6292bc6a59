#pragma once

#include "tool/windows/ToolGrid.h"

// The device grid: moving between cells with the keyboard (Tab, Back-tab, Left, Right,
// Home, End) passes over the read-only cells, so the operator goes from one cell that
// can be changed (a text cell or the Apply box) to the next.
class DeviceGrid : public ToolGrid {
    Q_OBJECT
public:
    using ToolGrid::ToolGrid;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    bool canChange(int row, int column) const;
    // The first cell that can be changed from (row, column) on, stepping by `step` columns
    // and, when `wrap` is set, on to the next or previous rows; invalid when there is none.
    QModelIndex changeableFrom(int row, int column, int step, bool wrap) const;
};
