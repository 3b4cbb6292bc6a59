/*
 * Installs itself as an application-wide event filter and tracks whether the most recent mouse
 * event was a left double click; it only observes, so every event still reaches its target.
 */
#include "monitor/organisation/windows/DoubleClickFilter.h"

#include <QCoreApplication>
#include <QMouseEvent>

DoubleClickFilter::DoubleClickFilter(QObject *parent) : QObject(parent) {}

DoubleClickFilter::~DoubleClickFilter()
{
    remove();
}

void DoubleClickFilter::install()
{
    if (m_installed || !QCoreApplication::instance())
        return;
    // A flag left over from before install is dropped.
    m_flag = false;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void DoubleClickFilter::remove()
{
    if (!m_installed)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

bool DoubleClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // A double click with any other button clears the flag.
        m_flag = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        m_flag = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
