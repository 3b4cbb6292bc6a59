/*
 * Small builders for device windows: a fixed-height white tool panel, buttons placed inside it,
 * and a layout that stacks the panel over the body without gaps.
 */
#include "monitor/organisation/windows/MdiChild.h"

#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

QWidget *MdiChild::frame(const QWidget *child)
{
    // Inside the MDI area, the child's parent widget is its QMdiSubWindow.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget()))
        return sub;
    return const_cast<QWidget *>(child);
}

QWidget *MdiChild::toolPanel(QWidget *child)
{
    auto *panel = new QWidget(child);
    panel->setObjectName("Panel1");
    panel->setFixedHeight(41);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    return panel;
}

QPushButton *MdiChild::toolButton(QWidget *panel, const QString &caption, int left, int width)
{
    auto *b = new QPushButton(caption, panel);
    // A top of 8 and a height of 25 centre the button in the 41-pixel panel: (41 − 25) / 2 = 8.
    b->setGeometry(left, 8, width, 25);
    b->setAutoDefault(false);
    return b;
}

void MdiChild::layOut(QWidget *child, QWidget *panel, QWidget *body)
{
    auto *layout = new QVBoxLayout(child);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(body);
}
