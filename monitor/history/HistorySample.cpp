/*
 * Gives the history tiers their names and retention times and turns port states into event texts,
 * for the reader, the store and the plot. All the functions are plain lookups.
 */
#include "monitor/history/HistorySample.h"

#include "monitor/core/PortState.h"

namespace History {

QString resolutionName(Resolution resolution)
{
    switch (resolution) {
    case Resolution::Minute:
        return QStringLiteral("minute");
    case Resolution::Hour:
        return QStringLiteral("hour");
    case Resolution::Day:
        return QStringLiteral("day");
    }
    return {};
}

// Walks the tiers by number and compares names exactly, so an unknown or differently cased name
// gives no tier.
std::optional<Resolution> resolutionFromName(const QString &name)
{
    for (int r = 0; r < ResolutionCount; ++r)
        if (resolutionName(Resolution(r)) == name)
            return Resolution(r);
    return std::nullopt;
}

qint64 retentionSeconds(Resolution resolution)
{
    constexpr qint64 Day = 86400;
    switch (resolution) {
    case Resolution::Minute:
        return 2 * Day;
    case Resolution::Hour:
        return 90 * Day;
    case Resolution::Day:
        // Five years of 365 days plus one leap day.
        return (5 * 365 + 1) * Day;
    }
    return 0;
}

QString portStateEvent(int state)
{
    switch (state) {
    case PortState::Connected:
        return QStringLiteral("connected");
    case PortState::Closed:
        return QStringLiteral("closed");
    case PortState::NotUsed:
        return QStringLiteral("not used");
    // Any value other than the three known states, including -1 for not known, becomes "unknown".
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace History
