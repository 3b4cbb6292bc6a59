#pragma once

#include "tool/windows/ToolGrid.h"

#include <QElapsedTimer>
#include <QTimer>

// The device grid: moving between cells with the keyboard (Tab, Back-tab, Left, Right,
// Home, End) passes over the read-only cells, so the operator goes from one cell that
// can be changed (a text cell or the Apply box) to the next.
//
// New rows are drawn at most every RedrawMs (100 ms): rows that arrive sooner after the
// grid was drawn wait for the next redraw. Under a flood of answers, drawing the grid and its
// scroll bar after every few rows took most of the window's time and, on a busy
// machine, left the countdown and "Stop" waiting.
class DeviceGrid : public ToolGrid {
    Q_OBJECT
public:
    static constexpr int RedrawMs = 100;

    explicit DeviceGrid(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // Another interval between redraws, for tests.
    void setRedrawInterval(int milliseconds) { m_redrawMs = milliseconds; }
    // Whether new rows wait for the next redraw.
    bool isHoldingRedraws() const { return m_redraw.isActive(); }
    // The next redraw (its timer's handler): the grid is drawn now.
    void redrawNow();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent *event) override;

private:
    bool canChange(int row, int column) const;
    // The first cell that can be changed from (row, column) on, stepping by `step` columns
    // and, when `wrap` is set, on to the next or previous rows; invalid when there is none.
    QModelIndex changeableFrom(int row, int column, int step, bool wrap) const;
    void rowsArrived();

    QTimer m_redraw;
    QElapsedTimer m_sinceDrawn;
    int m_redrawMs = RedrawMs;
};
