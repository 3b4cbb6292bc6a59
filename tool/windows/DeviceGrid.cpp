/*
 * Adds two behaviours to ToolGrid: a redraw throttle, and keyboard movement that skips cells which
 * cannot be changed. Each paint restarts m_sinceDrawn. rowsInserted calls rowsArrived(), which
 * turns updates off and arms the single-shot timer for the rest of the interval; redrawNow() then
 * turns updates back on and paints. moveCursor() hands each direction to changeableFrom(), which
 * tests cells with canChange().
 */
#include "tool/windows/DeviceGrid.h"

#include <QEvent>

DeviceGrid::DeviceGrid(QWidget *parent)
    : ToolGrid(parent)
{
    m_redraw.setSingleShot(true);
    connect(&m_redraw, &QTimer::timeout, this, &DeviceGrid::redrawNow);
}

void DeviceGrid::setModel(QAbstractItemModel *model)
{
    ToolGrid::setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::rowsInserted, this, &DeviceGrid::rowsArrived);
}

void DeviceGrid::rowsArrived()
{
    // There is nothing to hold when a hold is already running, when the grid was never painted, or
    // when the interval has already passed since the last paint; in those cases the rows are drawn
    // as usual.
    if (m_redraw.isActive() || !m_sinceDrawn.isValid() || m_sinceDrawn.hasExpired(m_redrawMs))
        return;
    setUpdatesEnabled(false);
    // The timer waits only for the rest of the interval. Example: painted 30 ms ago with a 100 ms
    // interval gives a 70 ms timer.
    m_redraw.start(int(m_redrawMs - m_sinceDrawn.elapsed()));
}

void DeviceGrid::redrawNow()
{
    // Stopping the timer lets a direct call end a hold early without a second redraw when the
    // timer would have fired.
    m_redraw.stop();
    setUpdatesEnabled(true);
    // Drawn at once: the next rows may hold the drawing again before a deferred update.
    repaint();
}

bool DeviceGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Paint)
        m_sinceDrawn.start();
    return ToolGrid::viewportEvent(event);
}

bool DeviceGrid::canChange(int row, int column) const
{
    if (isColumnHidden(column))
        return false;
    return model()->flags(model()->index(row, column)) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
}

QModelIndex DeviceGrid::changeableFrom(int row, int column, int step, bool wrap) const
{
    const int rows = rowCount();
    const int columns = model()->columnCount();
    // The loop takes at most rows x columns steps, so a grid with no changeable cell ends with an
    // invalid index instead of looping, and an empty grid ends at once.
    for (int visited = 0; visited < rows * columns; ++visited) {
        if (column < 0 || column >= columns) {
            if (!wrap)
                return {};
            row += step;
            if (row < 0 || row >= rows)
                return {};
            // Example with 3 columns: Tab from (0, 2) reaches column 3 and goes on at (1, 0), and
            // Back-tab from (1, 0) reaches column -1 and goes on at (0, 2).
            column = step > 0 ? 0 : columns - 1;
        }
        if (canChange(row, column))
            return model()->index(row, column);
        column += step;
    }
    return {};
}

QModelIndex DeviceGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return ToolGrid::moveCursor(cursorAction, modifiers);
    const int row = current.row();
    const int column = current.column();
    QModelIndex next;
    switch (cursorAction) {
    case MoveNext:
        next = changeableFrom(row, column + 1, 1, true);
        break;
    case MovePrevious:
        next = changeableFrom(row, column - 1, -1, true);
        break;
    case MoveRight:
        next = changeableFrom(row, column + 1, 1, false);
        break;
    case MoveLeft:
        next = changeableFrom(row, column - 1, -1, false);
        break;
    case MoveHome:
    case MoveEnd: {
        // Ctrl+Home and Ctrl+End also change the row; the column is the row's first or last
        // cell that can be changed.
        const QModelIndex moved = ToolGrid::moveCursor(cursorAction, modifiers);
        // When the base move gives no index, the current row is kept.
        const int toRow = moved.isValid() ? moved.row() : row;
        next = cursorAction == MoveHome ? changeableFrom(toRow, 0, 1, false)
                                        : changeableFrom(toRow, model()->columnCount() - 1, -1, false);
        break;
    }
    default:
        return ToolGrid::moveCursor(cursorAction, modifiers);
    }
    // Nothing to move to in that direction: stay.
    return next.isValid() ? next : current;
}
