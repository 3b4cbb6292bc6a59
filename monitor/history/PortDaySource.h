#pragma once

#include "monitor/history/HistorySample.h"

#include <QList>
#include <QString>

// What the web status page may ask of the port counter history, and nothing more:
// the last day of a device's ports. GUI-free; the page never sees the store, its
// database or the recorder.
class PortDaySource {
public:
    // The plots are a day wide in spans of ten minutes: 144 spans a port.
    static constexpr qint64 DaySeconds = 86400;
    static constexpr qint64 SpanSeconds = 600;

    struct Day {
        enum class State {
            Shown,      // `spans` holds what the history has (possibly nothing for a port)
            Disabled,   // [History] enabled=0, or the history never started
            Unreadable, // the file cannot be read now; `note` says why
        };
        State state = State::Disabled;
        // A sentence for the page when something is amiss (also with Shown: the history
        // is not being written at the moment).
        QString note;
        qint64 from = 0;
        qint64 to = 0;
        // By port, then time.
        QList<History::Span> spans;
    };

    virtual ~PortDaySource() = default;
    // The day up to `now` (seconds since 1970) of the device with this MAC text.
    virtual Day lastDay(const QString &mac, qint64 now) = 0;
};
