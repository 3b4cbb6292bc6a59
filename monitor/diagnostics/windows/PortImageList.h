#pragma once

#include <QIcon>
#include <QPixmap>

// The three port pictures of the statistics window, by image index: 0 a red disc
// (port not used), 1 a lightning bolt (connected), 2 a lightning bolt with a small
// red cross (connection closed). Drawn with QPainter, clear at 16 pixels.
namespace PortImageList {
constexpr int NotUsed = 0;
constexpr int Connected = 1;
constexpr int Closed = 2;
constexpr int count = 3;

QPixmap pixmap(int index, int size = 16);
// Cached icons; a null icon for an unknown index.
const QIcon &icon(int index);
// The picture for a PORT_LED_nn value: "00" not used, "01" closed, anything else connected.
int forLed(const QString &led);
} // namespace PortImageList
