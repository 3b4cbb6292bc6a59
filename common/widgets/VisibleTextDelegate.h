#pragma once

#include <QStyledItemDelegate>

// Draws a view's texts with their hidden direction marks written out (VisibleText),
// so a name from a device cannot read backwards; the model keeps the text as it is.
class VisibleTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override;
};
