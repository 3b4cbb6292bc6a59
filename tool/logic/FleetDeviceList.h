#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// One device of a roll-out: its MAC (as the tool writes it) and, when known, the address
// its messages go to and its answers come from.
struct FleetDevice {
    QString mac;
    QHostAddress address; // null until known
};

// The devices a roll-out is for, from a file: one device a line, as its MAC alone
// ("00-1A-2B-3C-4D-5E", "00:1a:…" or "001A…"), its MAC and address ("MAC 10.1.0.7"), or
// a line that `tolvenic search` printed (tab-separated; MAC second, IP fifth). Blank
// lines and lines starting with "#" are skipped. A MAC listed twice is refused, so that
// every device ends in one state.
namespace FleetDeviceList {

// At most this many devices, and a file of at most 4 MiB.
constexpr int MaxDevices = 100000;

// False with the reason ("devices.txt line 3: ...") for a file that cannot be read or
// holds a line that is none of the forms above.
bool read(const QString &path, QList<FleetDevice> &into, QString &error);
// The same from text already read; `name` names it in messages.
bool parse(const QByteArray &text, const QString &name, QList<FleetDevice> &into, QString &error);

} // namespace FleetDeviceList
