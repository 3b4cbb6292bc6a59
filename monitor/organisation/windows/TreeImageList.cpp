/*
 * Draws each tree picture into a transparent square of the requested size. The painter is scaled
 * so that the 16-unit grid fills the square, and a switch on the index picks the drawing. A device
 * picture is the same box with a differently coloured lamp, plus a mark in the upper left for a
 * new or failed device. icon collects the same drawing at three sizes.
 */
#include "monitor/organisation/windows/TreeImageList.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// Every picture is drawn on a 16 x 16 grid and scaled.
void drawFolder(QPainter &p, const QColor &body, const QColor &edge, bool open)
{
    p.setPen(QPen(edge, 1.0));
    // The back panel is filled slightly darker than the body, so the front part stands out against
    // it.
    p.setBrush(body.darker(110));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.0, 3.5);
    back.lineTo(7.5, 5.0);
    back.lineTo(14.5, 5.0);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(body);
    // An open folder gets a slanted front flap that leans right over the back; a closed one gets a
    // plain rectangle covering the lower part.
    if (open) {
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4.0, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(13.0, 13.5);
        front.closeSubpath();
        p.drawPath(front);
    } else {
        p.drawRect(QRectF(1.5, 6.5, 13.0, 7.0));
    }
}

// A device server box with a status lamp.
void drawDevice(QPainter &p, const QColor &lamp)
{
    p.setPen(QPen(QColor(70, 78, 90), 1.0));
    p.setBrush(QColor(200, 206, 216));
    p.drawRoundedRect(QRectF(0.5, 4.5, 15.0, 8.0), 1.5, 1.5);
    // Serial ports along the front.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 98, 110));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(2.0 + i * 2.5, 9.0, 1.5, 2.0));
    p.setPen(QPen(lamp.darker(160), 0.8));
    p.setBrush(lamp);
    // The lamp sits at the right of the box, clear of the three ports drawn on the left.
    p.drawEllipse(QPointF(12.0, 8.5), 2.6, 2.6);
}

void drawNewMark(QPainter &p)
{
    // A small blue star in the upper left: "just added".
    QPainterPath star;
    const QPointF c(4.0, 3.5);
    // Ten vertices, 36 degrees apart, alternate between radius 3.4 and 1.4, starting straight up.
    // For example, i = 0 lands at (4.0, 0.1) and i = 1, at -54 degrees, lands near (4.82, 2.37).
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? 3.4 : 1.4;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    p.setPen(QPen(QColor(20, 60, 160), 0.6));
    p.setBrush(QColor(70, 140, 255));
    p.drawPath(star);
}

void drawFailMark(QPainter &p)
{
    // A red cross in the same upper-left corner the new-device star uses; round caps keep its ends
    // soft at small sizes.
    p.setPen(QPen(QColor(190, 0, 0), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 0.8), QPointF(5.5, 4.8));
    p.drawLine(QPointF(5.5, 0.8), QPointF(1.5, 4.8));
}
} // namespace

QPixmap TreeImageList::pixmap(int index, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    // An unknown index still yields a pixmap of the right size, just fully transparent.
    if (index < 0 || index >= count)
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // For example, size 24 gives a factor of 1.5, so the grid's far edge at 16 lands on pixel 24.
    p.scale(size / 16.0, size / 16.0);
    switch (index) {
    case Group:
        drawFolder(p, QColor(246, 200, 80), QColor(150, 110, 20), false);
        break;
    case SubGroup:
        drawFolder(p, QColor(140, 190, 240), QColor(40, 90, 150), true);
        break;
    case Device:
        drawDevice(p, QColor(170, 170, 170));
        break;
    case NewDevice:
        drawDevice(p, QColor(120, 170, 255));
        drawNewMark(p);
        break;
    case DeviceUp:
        drawDevice(p, QColor(40, 210, 60));
        break;
    case DeviceFailed:
        drawDevice(p, QColor(235, 30, 30));
        drawFailMark(p);
        break;
    }
    return pm;
}

QIcon TreeImageList::icon(int index)
{
    if (index < 0 || index >= count)
        return {};
    QIcon icon;
    // Three pixmaps let QIcon pick the nearest size for the view instead of scaling one.
    for (int size : {16, 24, 32})
        icon.addPixmap(pixmap(index, size));
    return icon;
}
