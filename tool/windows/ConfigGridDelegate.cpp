/*
 * Builds one cell editor per column kind from the Column list, loads the cell's text into it, and
 * writes the text back only when it changed. Combo editors also commit on each pick, so the grid's
 * model sees a choice before the editor closes.
 */
#include "tool/windows/ConfigGridDelegate.h"

#include <QComboBox>
#include <QValidator>
#include <QLineEdit>

namespace {
// Whole numbers 0 to 65535: a digit that would go beyond is refused as it is typed.
class U16Validator : public QValidator {
public:
    using QValidator::QValidator;
    // Runs on each keystroke. Invalid rejects the key, while Intermediate lets the field be
    // emptied during typing.
    State validate(QString &input, int &) const override
    {
        if (input.isEmpty())
            return Intermediate;
        for (const QChar c : input) {
            if (c < u'0' || c > u'9')
                return Invalid;
        }
        // The length is tested before the value. "000001" is refused by its length although its
        // value is 1, and "70000" is refused by its value. Short-circuiting keeps toUInt() away
        // from longer strings.
        return input.size() <= 5 && input.toUInt() <= 65535 ? Acceptable : Invalid;
    }
};
} // namespace

ConfigGridDelegate::ConfigGridDelegate(QVector<Column> columns, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_columns(std::move(columns))
{
}

QWidget *ConfigGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    // A column beyond the list gets a value-initialized Column, whose kind is ReadOnly, so no
    // editor opens.
    const Column &column = m_columns.value(index.column());
    switch (column.kind) {
    case Kind::ReadOnly:
    case Kind::Check:
        // No editor: check cells are toggled by the view through their checkable flag.
        return nullptr;
    case Kind::DropDown:
    case Kind::TypedText: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(column.kind == Kind::TypedText);
        combo->addItems(column.options);
        combo->setAccessibleName(column.title);
        // A pick is a change at once, as the operator sees it.
        connect(combo, &QComboBox::activated, this, [this, combo] { emit const_cast<ConfigGridDelegate *>(this)->commitData(combo); });
        return combo;
    }
    case Kind::Number: {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setValidator(new U16Validator(edit));
        edit->setAccessibleName(column.title);
        return edit;
    }
    case Kind::Text: {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setMaxLength(column.longest);
        edit->setAccessibleName(column.title);
        return edit;
    }
    }
    // Reached only for a kind outside the enum.
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void ConfigGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const int position = combo->findText(text);
        // An editable combo keeps any text, listed or not. A drop-down whose text is not in its
        // list gets position -1 and shows no choice.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(position);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(text);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void ConfigGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QString text;
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        text = combo->currentText();
    else if (auto *edit = qobject_cast<QLineEdit *>(editor))
        text = edit->text();
    else
        return QStyledItemDelegate::setModelData(editor, model, index);
    // Only a real change reaches the grid, so change tracking sees only real changes.
    if (model->data(index, Qt::EditRole).toString() != text)
        model->setData(index, text, Qt::EditRole);
}
