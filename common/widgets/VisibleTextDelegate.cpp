/*
 * Lets the base delegate format the value for the locale, then writes the result out through
 * VisibleText::show.
 */
#include "common/widgets/VisibleTextDelegate.h"

#include "common/VisibleText.h"

QString VisibleTextDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    return VisibleText::show(QStyledItemDelegate::displayText(value, locale));
}
