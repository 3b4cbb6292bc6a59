#pragma once

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

// The chart lays itself out on the event loop: a point of it means something once its
// plot area has stayed the same for a few turns of the loop. False when it never settles.
inline bool waitForSettledPlot(QChart *chart)
{
    QRectF settled;
    int same = 0;
    return QTest::qWaitFor(
        [&] {
            same = chart->plotArea() == settled ? same + 1 : 0;
            settled = chart->plotArea();
            return same >= 5 && settled.width() > 100;
        },
        5000);
}

// Moves the pointer over a chart view to the point `along` (0 to 1) of its plot area's
// width, half way up, as the view's event filter hears it.
inline void movePointerAlong(QChartView *view, double along)
{
    QChart *chart = view->chart();
    const QRectF area = chart->plotArea();
    const QPointF inChart(area.left() + area.width() * along, area.top() + area.height() / 2);
    const QPointF inView = view->mapFromScene(chart->mapToScene(inChart));
    QMouseEvent move(QEvent::MouseMove, inView, view->viewport()->mapToGlobal(inView), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
}
