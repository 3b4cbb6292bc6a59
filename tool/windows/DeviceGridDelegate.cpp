/*
 * Creates frameless line editors for the device grid and filters their key presses. createEditor()
 * tags each editor, and eventFilter() drops key presses on tagged editors whose text the address
 * filter refuses.
 */
#include "tool/windows/DeviceGridDelegate.h"

#include "tool/logic/AddressKeyFilter.h"
#include "tool/models/FoundDevicesModel.h"

#include <QKeyEvent>
#include <QLineEdit>

QWidget *DeviceGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setMaxLength(FoundDevicesModel::longestText(index.column()));
    // The view routes every editor's events through this delegate; mark the ones to filter.
    editor->setProperty("addressKeys", index.column() >= FoundDevicesModel::ColIp);
    const int row = index.row();
    // textEdited is not emitted for text set by code, so only typing reports. It fires on each
    // typed change and carries the row the editor was opened on.
    connect(editor, &QLineEdit::textEdited, this, [this, row] { emit rowEditStarted(row); });
    Q_UNUSED(option);
    return editor;
}

bool DeviceGridDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->property("addressKeys").toBool()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only key presses on tagged editors are examined; every other event goes on to the base
        // filter.
        if (!AddressKeyFilter::acceptsAddressKey(key->text()))
            return true; // discarded
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
