#pragma once

#include <QString>

// Section [History] of Config.ini: whether the monitor keeps the port counter history,
// and how large its database may grow.
struct HistorySettings {
    static constexpr int DefaultMaxMb = 256;
    // Below this the three tiers of even one device hardly fit.
    static constexpr int MinMaxMb = 1;
    static constexpr int MaxMaxMb = 1024 * 1024;

    bool enabled = true;
    int maxMb = DefaultMaxMb;
    // Why a value was refused (the default is used then), as the system log says it:
    // "max_mb <abc> <not a whole number from 1 to 1048576>"; empty when all was well.
    QString problem;

    qint64 maxBytes() const { return qint64(maxMb) * 1024 * 1024; }

    // [History] enabled (default 1) and max_mb (default 256) of the file; a missing
    // file or key gives the default.
    static HistorySettings fromConfig(const QString &configPath);
};
