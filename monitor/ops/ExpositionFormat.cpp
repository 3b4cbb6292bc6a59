#include "monitor/ops/ExpositionFormat.h"

#include <QList>

#include <algorithm>

namespace {

struct MediaRange {
    QByteArray type;    // "application/openmetrics-text", lower case
    QByteArray version; // the version parameter, empty when none
    double quality = 1.0;
};

MediaRange parseRange(const QByteArray &text)
{
    MediaRange range;
    const QList<QByteArray> parts = text.split(';');
    range.type = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = parameter.left(equals).trimmed().toLower();
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (name == "q") {
            bool ok = false;
            const double q = value.toDouble(&ok);
            range.quality = ok && q >= 0.0 && q <= 1.0 ? q : 0.0;
        } else if (name == "version") {
            range.version = value;
        }
    }
    return range;
}

} // namespace

ExpositionFormat Exposition::negotiate(const QByteArray &accept)
{
    // The best quality each format is offered at; a format that is not named is not wanted
    // (q = 0), except the text format, which every scraper reads.
    double openMetrics = 0.0;
    double text = -1.0;
    for (const QByteArray &item : accept.split(',')) {
        const MediaRange range = parseRange(item);
        if (range.type == "application/openmetrics-text") {
            if (range.version.isEmpty() || range.version == "1.0.0")
                openMetrics = std::max(openMetrics, range.quality);
        } else if (range.type == "text/plain") {
            if (range.version.isEmpty() || range.version == "0.0.4")
                text = std::max(text, range.quality);
        } else if (range.type == "*/*" || range.type == "text/*") {
            text = std::max(text, range.quality);
        }
    }
    // On a tie the richer format; a scraper that names both asks for OpenMetrics first.
    return openMetrics > 0.0 && openMetrics >= text ? ExpositionFormat::OpenMetrics100 : ExpositionFormat::Text004;
}

QByteArray Exposition::contentType(ExpositionFormat format)
{
    return format == ExpositionFormat::OpenMetrics100
               ? QByteArrayLiteral("application/openmetrics-text; version=1.0.0; charset=utf-8")
               : QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8");
}
