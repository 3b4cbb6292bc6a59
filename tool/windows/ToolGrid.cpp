/*
 * Row-and-column helpers over the view's model; with no model they give zero rows, empty text, or
 * nothing.
 */
#include "tool/windows/ToolGrid.h"

int ToolGrid::rowCount() const
{
    return model() ? model()->rowCount() : 0;
}

void ToolGrid::setCurrentCell(int row, int column)
{
    if (model())
        setCurrentIndex(model()->index(row, column));
}

QString ToolGrid::text(int row, int column) const
{
    return model() ? model()->index(row, column).data().toString() : QString();
}
