/*
 * Turns a FleetRollout into text: one row per device, in list order, as an aligned table, indented
 * JSON or CSV, plus a count summary. All three formats use addressOf() and secondsOf(), so a null
 * address and a device that never ran show as blank cells, or as JSON null for the seconds. text()
 * picks the format.
 */
#include "tool/logic/FleetReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {
using State = FleetRollout::State;

QString addressOf(const FleetRollout::Device &d)
{
    return d.device.address.isNull() ? QString() : d.device.address.toString();
}

// Waiting and not-started devices have no time; the others show elapsedMs as seconds with one
// decimal, e.g. 1234 ms gives "1.2". A running device shows "0.0", since elapsedMs is set only
// when it ends or is stopped.
QString secondsOf(const FleetRollout::Device &d)
{
    if (d.state == State::Waiting || d.state == State::NotStarted)
        return {};
    return QString::number(double(d.elapsedMs) / 1000.0, 'f', 1);
}

// A CSV field, quoted when it holds a separator, a quote or a line end.
QString csvField(const QString &text)
{
    // Quotes a field only when one of these characters makes it necessary, and doubles any inner
    // quote, so say "hi", now becomes "say ""hi"", now".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

QString FleetReport::outcomeText(FleetRollout::Outcome outcome)
{
    switch (outcome) {
    case FleetRollout::Outcome::Running:
        return QStringLiteral("running");
    case FleetRollout::Outcome::AllSucceeded:
        return QStringLiteral("all succeeded");
    case FleetRollout::Outcome::SomeFailed:
        return QStringLiteral("some failed");
    case FleetRollout::Outcome::StoppedByFailures:
        return QStringLiteral("stopped by a batch's failures");
    case FleetRollout::Outcome::StoppedByOperator:
        return QStringLiteral("stopped by the operator");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

QString FleetReport::summary(const FleetRollout &rollout)
{
    return QStringLiteral("%1 devices: %2 succeeded, %3 failed, %4 not started, %5 stopped; %6")
        .arg(rollout.devices().size())
        .arg(rollout.count(State::Succeeded))
        .arg(rollout.count(State::Failed))
        .arg(rollout.count(State::NotStarted))
        .arg(rollout.count(State::Stopped))
        .arg(outcomeText(rollout.outcome()));
}

QString FleetReport::table(const FleetRollout &rollout)
{
    QList<QStringList> rows{{"BATCH", "MAC", "ADDRESS", "STATE", "SECONDS", "REASON"}};
    for (const auto &d : rollout.devices())
        rows.append({QString::number(d.batch), d.device.mac, addressOf(d), FleetRollout::stateName(d.state),
                     secondsOf(d), d.reason});
    // Each column is as wide as its longest cell, header included.
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            // The last column is not padded, so lines carry no trailing blanks.
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        }
        // trimmed() removes the padding left when the trailing cells are empty, as for a succeeded
        // device with no reason.
        out += line.trimmed() + QLatin1Char('\n');
    }
    return out + summary(rollout) + QLatin1Char('\n');
}

QByteArray FleetReport::json(const FleetRollout &rollout)
{
    QJsonArray devices;
    for (const auto &d : rollout.devices()) {
        QJsonObject o{{"mac", d.device.mac},
                      {"address", addressOf(d)},
                      {"batch", d.batch},
                      {"state", FleetRollout::stateName(d.state)},
                      {"reason", d.reason}};
        const QString seconds = secondsOf(d);
        // The key stays, with null, for a device that has no time; otherwise it holds the
        // unrounded seconds rather than the one-decimal text.
        o.insert("seconds", seconds.isEmpty() ? QJsonValue() : QJsonValue(double(d.elapsedMs) / 1000.0));
        devices.append(o);
    }
    const QJsonObject counts{{"devices", int(rollout.devices().size())},
                             {"succeeded", rollout.count(State::Succeeded)},
                             {"failed", rollout.count(State::Failed)},
                             {"notStarted", rollout.count(State::NotStarted)},
                             {"stopped", rollout.count(State::Stopped)}};
    const QJsonObject root{{"outcome", outcomeText(rollout.outcome())},
                           {"exitStatus", rollout.exitStatus()},
                           {"batches", rollout.batchCount()},
                           {"summary", counts},
                           {"devices", devices}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString FleetReport::csv(const FleetRollout &rollout)
{
    // Lines end in CRLF; only the reason goes through csvField, and the other cells are written as
    // they are.
    QString out = QStringLiteral("batch,mac,address,state,seconds,reason\r\n");
    for (const auto &d : rollout.devices()) {
        out += QStringList{QString::number(d.batch), d.device.mac, addressOf(d), FleetRollout::stateName(d.state),
                           secondsOf(d), csvField(d.reason)}
                   .join(QLatin1Char(','))
            + QStringLiteral("\r\n");
    }
    return out;
}

QString FleetReport::text(const FleetRollout &rollout, Format format)
{
    switch (format) {
    case Format::Table:
        return table(rollout);
    case Format::Json:
        // json() gives UTF-8 bytes, which are decoded here for the common QString result.
        return QString::fromUtf8(json(rollout));
    case Format::Csv:
        return csv(rollout);
    }
    return {};
}
