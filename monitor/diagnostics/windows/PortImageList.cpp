/*
 * Paints the three port images with QPainter at any square size and hands them out as cached
 * multi-size icons, and forLed maps a two-character LED code onto one of the image indices. pixmap
 * draws from scratch on every call. icon builds every icon once, on its first call, from pixmap at
 * 16, 24 and 32 pixels. Both return a null result for an index outside 0..count-1.
 */
#include "monitor/diagnostics/windows/PortImageList.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {

// Every coordinate is a fraction of s, so the seven-point outline scales with the pixmap. The
// outline pen is at least 1 pixel and s/16 above that, e.g. 2 pixels at s = 32.
void drawBolt(QPainter &p, qreal s)
{
    QPainterPath bolt;
    bolt.moveTo(0.58 * s, 0.04 * s);
    bolt.lineTo(0.20 * s, 0.56 * s);
    bolt.lineTo(0.46 * s, 0.56 * s);
    bolt.lineTo(0.34 * s, 0.96 * s);
    bolt.lineTo(0.80 * s, 0.40 * s);
    bolt.lineTo(0.54 * s, 0.40 * s);
    bolt.lineTo(0.70 * s, 0.04 * s);
    bolt.closeSubpath();
    p.setPen(QPen(QColor(150, 100, 0), qMax(1.0, s / 16)));
    p.setBrush(QColor(255, 200, 0));
    p.drawPath(bolt);
}

} // namespace

QPixmap PortImageList::pixmap(int index, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    switch (index) {
    case NotUsed:
        p.setPen(QPen(QColor(120, 0, 0), qMax(1.0, s / 16)));
        p.setBrush(QColor(220, 30, 30));
        p.drawEllipse(QRectF(0.15 * s, 0.15 * s, 0.7 * s, 0.7 * s));
        break;
    case Connected:
        drawBolt(p, s);
        break;
    case Closed: {
        drawBolt(p, s);
        // The cross is drawn after the bolt so it sits on top in the lower-right quarter. Its pen
        // is at least 2 pixels and s/8 above that, e.g. 4 at s = 32, and its caps are rounded.
        QPen cross(QColor(220, 0, 0), qMax(2.0, s / 8));
        cross.setCapStyle(Qt::RoundCap);
        p.setPen(cross);
        p.drawLine(QPointF(0.56 * s, 0.56 * s), QPointF(0.92 * s, 0.92 * s));
        p.drawLine(QPointF(0.92 * s, 0.56 * s), QPointF(0.56 * s, 0.92 * s));
        break;
    }
    default:
        return {};
    }
    return pm;
}

const QIcon &PortImageList::icon(int index)
{
    // Built on the first call and kept for the program's life. Each icon holds three pixmaps so Qt
    // can pick the nearest size.
    static const std::array<QIcon, count> icons = [] {
        std::array<QIcon, count> made;
        for (int i = 0; i < count; ++i)
            for (int size : {16, 24, 32})
                made[size_t(i)].addPixmap(pixmap(i, size));
        return made;
    }();
    static const QIcon none;
    return index >= 0 && index < count ? icons[size_t(index)] : none;
}

int PortImageList::forLed(const QString &led)
{
    // Comparison is exact; any other text falls through to Connected.
    if (led == QLatin1String("00"))
        return NotUsed;
    if (led == QLatin1String("01"))
        return Closed;
    return Connected;
}
