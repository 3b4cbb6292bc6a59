#pragma once

#include "monitor/diagnostics/ScopeLayout.h"

#include <QAbstractTableModel>
#include <QColor>

// The scope grid as the view sees it: 3000 rows of two columns, the "Tx"/"Rx"
// label and the row's text from the layout, even rows in the Tx colours and odd
// rows in the Rx colours.
class ScopeGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ScopeGridModel(const ScopeLayout &layout, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setColours(const QColor &txText, const QColor &txBack, const QColor &rxText, const QColor &rxBack);
    // Tells the view what the layout wrote since the last call.
    void refresh(const ScopeLayout::Changes &changes);

private:
    const ScopeLayout &m_layout;
    QColor m_txText, m_txBack, m_rxText, m_rxBack;
};
