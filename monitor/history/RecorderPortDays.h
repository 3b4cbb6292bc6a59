#pragma once

#include "monitor/history/PortDaySource.h"

class HistoryRecorder;

// The last day of a device's ports as the monitor's own history holds it: one
// read-only query of the file the recorder writes, on a connection opened for the
// question and closed after it (the page asks once per load, and no connection is
// left open beside the writer's). Says "disabled" when the recorder keeps no history
// and names the trouble when the file cannot be read or is not being written.
// The history changes once a minute: the last answer is given again to whoever asks
// for the same device within the same minute (browsers that keep the page open).
class RecorderPortDays final : public PortDaySource {
public:
    explicit RecorderPortDays(HistoryRecorder &recorder) : m_recorder(recorder) {}
    Day lastDay(const QString &mac, qint64 now) override;
    // How many times the file was read (for tests).
    int reads() const { return m_reads; }

private:
    Day read(const QString &mac, qint64 now);

    HistoryRecorder &m_recorder;
    QString m_lastMac;
    qint64 m_lastMinute = -1;
    Day m_last;
    int m_reads = 0;
};
