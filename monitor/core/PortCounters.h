#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <array>

// The five counters a device reports for one of its ports, as the device keeps
// them: unsigned 32 bits each, so they wrap.
struct PortCounters {
    enum Index { TransmitBytes = 0, ReceiveBytes, ParityErrors, FramingErrors, OverrunErrors, Count };
    std::array<quint32, Count> values{};

    friend bool operator==(const PortCounters &, const PortCounters &) = default;
};

Q_DECLARE_METATYPE(PortCounters)
