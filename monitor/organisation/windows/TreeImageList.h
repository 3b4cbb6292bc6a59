#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures of the device tree and the device list window, by image index:
// 0 group, 1 sub group, 2 (unused by the tree) a plain device, 3 a device just
// added, 4 a device that is up, 5 a device that failed or was not heard from.
// Drawn with QPainter so they stay sharp at any size; clear at 16 pixels.
namespace TreeImageList {
constexpr int Group = 0;
constexpr int SubGroup = 1;
constexpr int Device = 2;
constexpr int NewDevice = 3;
constexpr int DeviceUp = 4;
constexpr int DeviceFailed = 5;
constexpr int count = 6;

QPixmap pixmap(int index, int size = 16);
// The icon of an index (16, 24 and 32 pixels); a null icon for an unknown index.
QIcon icon(int index);
} // namespace TreeImageList
