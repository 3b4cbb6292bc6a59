#pragma once

#include <QByteArray>
#include <QStringList>

// The lines the configuration window shows (and exports) for a device-information
// answer: the payload as the device sent it, with ';' between its items. Each item
// is a line of its own, converted on its own: a name cut inside a character must
// not turn the whole answer into byte-by-byte text.
namespace DeviceInfoLines {

// - The "Name=" item (matched at the item's start) is UTF-8; when it does not
//   decode, it is tried again without its last byte, two, then three, so a name
//   cut inside a character still shows.
// - Every other item is UTF-8 too.
// - Bytes that still do not decode show as "\xNN", and control characters as
//   escapes ("\r", "\n"), so a device's text can never start a line of its own.
// - The device may end its answer with CR LF or NUL: that is not part of the last item.
QStringList fromPayload(const QByteArray &payload);

} // namespace DeviceInfoLines
