#pragma once

#include "monitor/history/HistorySample.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The history as text for other programs: CSV with a header row, and JSON. Times are
// ISO 8601 in local time with the offset from UTC ("2026-03-10T09:00:00+01:00").
namespace HistoryExport {

QString isoTime(qint64 secondsSince1970);

// One line per sample: time, port, seconds (the interval's length), the five counts,
// transmit and receive bytes per second, the port's state at the end, the reports.
// `lineEnd` is "\r\n" for files (as RFC 4180 has it), "\n" for a pipe.
QByteArray csv(const QList<History::Sample> &samples, const QByteArray &lineEnd = "\r\n");

// {"mac", "resolution", "from", "to", "samples": [...], "events": [...]}, with the
// fields of the CSV in each sample.
QByteArray json(const QString &mac, History::Resolution resolution, qint64 from, qint64 to,
                const QList<History::Sample> &samples, const QList<History::Event> &events);

// An aligned table for a person at a terminal.
QByteArray table(const QList<History::Sample> &samples);

} // namespace HistoryExport
