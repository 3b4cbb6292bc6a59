#pragma once

#include <QAccessible>
#include <QWidget>

// The name a screen reader announces for a control, read through the accessibility
// interface as assistive tools read it: the accessible name when one is set, else
// what the control shows (a button's caption, a label's text).
inline QString spokenName(QWidget *widget)
{
    QAccessibleInterface *control = QAccessible::queryAccessibleInterface(widget);
    return control ? control->text(QAccessible::Name) : QString();
}
