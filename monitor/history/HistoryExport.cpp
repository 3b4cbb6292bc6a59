/*
 * Turns history samples into CSV, JSON or an aligned table. All three write times through isoTime
 * and rates through Sample::rate, with two decimals in text. CSV and JSON take their count names
 * from CountNames, so their fields carry the same names.
 */
#include "monitor/history/HistoryExport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace HistoryExport {

namespace {

// Indexed by position in the samples' counts, so the order has to follow PortCounters' indices.
const char *const CountNames[PortCounters::Count] = {"tx_bytes", "rx_bytes", "parity_errors", "framing_errors",
                                                      "overrun_errors"};

// Two decimals always: 1234.5 becomes "1234.50".
QString rateText(double rate) { return QString::number(rate, 'f', 2); }

} // namespace

QString isoTime(qint64 t)
{
    // Converting to a fixed offset equal to the local one makes Qt::ISODate write that offset, an
    // offset of 3600 seconds as "+01:00", where a local time would be written without one.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(t).toLocalTime();
    // With the offset written out, the time means the same anywhere.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QByteArray csv(const QList<History::Sample> &samples, const QByteArray &lineEnd)
{
    // The header's columns come in the same order as each row's fields below.
    QByteArray out = "time,port,seconds";
    for (const char *name : CountNames)
        out += QByteArray(",") + name;
    out += ",tx_bytes_per_second,rx_bytes_per_second,state,reports" + lineEnd;
    for (const History::Sample &s : samples) {
        QStringList fields{isoTime(s.time), QString::number(s.port), QString::number(s.seconds)};
        // Counts are written in the order the array holds them, matching the CountNames in the
        // header.
        for (quint64 c : s.counts)
            fields << QString::number(c);
        fields << rateText(s.rate(PortCounters::TransmitBytes)) << rateText(s.rate(PortCounters::ReceiveBytes))
               << History::portStateEvent(s.state) << QString::number(s.reports);
        out += fields.join(QLatin1Char(',')).toUtf8() + lineEnd;
    }
    return out;
}

QByteArray json(const QString &mac, History::Resolution resolution, qint64 from, qint64 to,
                const QList<History::Sample> &samples, const QList<History::Event> &events)
{
    QJsonArray sampleArray;
    for (const History::Sample &s : samples) {
        QJsonObject o{{"time", isoTime(s.time)}, {"port", s.port}, {"seconds", s.seconds}};
        for (int i = 0; i < PortCounters::Count; ++i)
            o.insert(QLatin1String(CountNames[i]), qint64(s.counts[size_t(i)]));
        o.insert("tx_bytes_per_second", s.rate(PortCounters::TransmitBytes));
        o.insert("rx_bytes_per_second", s.rate(PortCounters::ReceiveBytes));
        o.insert("state", History::portStateEvent(s.state));
        o.insert("reports", s.reports);
        sampleArray.append(o);
    }
    QJsonArray eventArray;
    for (const History::Event &e : events)
        eventArray.append(QJsonObject{{"time", isoTime(e.time)}, {"port", e.port}, {"what", e.what}});
    const QJsonObject root{{"mac", mac},
                           {"resolution", History::resolutionName(resolution)},
                           {"from", isoTime(from)},
                           {"to", isoTime(to)},
                           {"samples", sampleArray},
                           {"events", eventArray}};
    // Indented, one field per line, for reading as well as parsing.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray table(const QList<History::Sample> &samples)
{
    // A negative width left-aligns the time in 25 columns; positive widths right-align the
    // numbers.
    QString out = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                      .arg("time", -25)
                      .arg("port", 4)
                      .arg("tx B/s", 12)
                      .arg("rx B/s", 12)
                      .arg("parity", 8)
                      .arg("framing", 8)
                      .arg("overrun", 8)
                      .arg("state");
    // Rows show rates in place of the byte counts, and leave out the seconds and reports that CSV
    // and JSON carry.
    for (const History::Sample &s : samples)
        out += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                   .arg(isoTime(s.time), -25)
                   .arg(s.port, 4)
                   .arg(rateText(s.rate(PortCounters::TransmitBytes)), 12)
                   .arg(rateText(s.rate(PortCounters::ReceiveBytes)), 12)
                   .arg(s.counts[PortCounters::ParityErrors], 8)
                   .arg(s.counts[PortCounters::FramingErrors], 8)
                   .arg(s.counts[PortCounters::OverrunErrors], 8)
                   .arg(History::portStateEvent(s.state));
    return out.toUtf8();
}

} // namespace HistoryExport
