#pragma once

class QPushButton;
class QString;
class QWidget;

// Helpers for the device windows that live in the main window's MDI area.
namespace MdiChild {
// The frame a child sits in (its QMdiSubWindow), or the widget itself when it
// stands alone: caption, minimising and closing belong to the frame.
QWidget *frame(const QWidget *child);
// The white tool panel, 41 pixels high, along the top of a device window.
QWidget *toolPanel(QWidget *child);
// A button of the tool panel: 25 pixels high at `left`. Screen readers name it by
// its caption as it reads now: no fixed accessible name is set, so a button whose
// caption changes ("Start"/"Stop") announces the state it shows.
QPushButton *toolButton(QWidget *panel, const QString &caption, int left, int width);
// Puts the tool panel on top and the body below it, filling the rest.
void layOut(QWidget *child, QWidget *panel, QWidget *body);
} // namespace MdiChild
