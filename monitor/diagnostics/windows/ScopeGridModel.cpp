/*
 * Presents a ScopeLayout it holds only by reference as a flat two-column table, reading each row's
 * text on demand and colouring it by row parity. The owner must call refresh after each layout
 * change and setColours after a settings change so the view repaints. The layout must outlive the
 * model.
 */
#include "monitor/diagnostics/windows/ScopeGridModel.h"

ScopeGridModel::ScopeGridModel(const ScopeLayout &layout, QObject *parent)
    : QAbstractTableModel(parent), m_layout(layout)
{
}

// An index with a valid parent has no children, which keeps the table flat.
int ScopeGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ScopeLayout::RowCount; }
int ScopeGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2; }

QVariant ScopeGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Row 0 is a Tx row, row 1 an Rx row, and so on alternating.
    const bool tx = index.row() % 2 == 0;
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? ScopeLayout::label(index.row()) : m_layout.row(index.row());
    case Qt::TextAlignmentRole:
        return int((index.column() == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignBottom);
    case Qt::ForegroundRole:
        return tx ? m_txText : m_rxText;
    case Qt::BackgroundRole:
        return tx ? m_txBack : m_rxBack;
    default:
        return {};
    }
}

void ScopeGridModel::setColours(const QColor &txText, const QColor &txBack, const QColor &rxText, const QColor &rxBack)
{
    m_txText = txText;
    m_txBack = txBack;
    m_rxText = rxText;
    m_rxBack = rxBack;
    emit dataChanged(index(0, 0), index(ScopeLayout::RowCount - 1, 1));
}

// A partial change repaints only column 1, because the label column never changes. A first of -1
// with all unset means nothing was written, so no signal is sent.
void ScopeGridModel::refresh(const ScopeLayout::Changes &changes)
{
    if (changes.all)
        emit dataChanged(index(0, 0), index(ScopeLayout::RowCount - 1, 1));
    else if (changes.first >= 0)
        emit dataChanged(index(changes.first, 1), index(changes.last, 1));
}
