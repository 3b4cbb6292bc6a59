#pragma once

#include "tool/logic/BatchPlan.h"
#include "tool/logic/FleetReport.h"
#include "tool/logic/ToolNetworkOptions.h"

#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

// Many devices at once from the command line:
//   tolvenic upgrade --devices FILE FIRMWARE [fleet options] [--block-timeout S] [--complete-timeout S]
//   tolvenic config put --devices FILE SETTINGS [fleet options] [--timeout S]
// Fleet options: --batches LIST, --parallel N, --max-fail-percent P, --json or --csv
// (the report), --search-timeout S (how long devices listed without an address are
// searched for).
struct FleetCommand {
    enum class Work { Upgrade, Configure };

    static constexpr int DefaultParallel = 8;
    static constexpr int MaxParallel = 256;
    static constexpr int DefaultSearchTimeoutMs = 3000;

    Work work = Work::Upgrade;
    QString devicesFile;
    QString payloadFile; // the firmware image or the settings file (or its JSON form)
    BatchPlan plan = BatchPlan::defaultPlan();
    int parallel = DefaultParallel;
    int maxFailPercent = 0;
    FleetReport::Format format = FleetReport::Format::Table;
    int blockWaitMs = 4000;
    int completionWaitMs = 41000;
    int timeoutMs = 5000; // config put: the wait for each device's confirmation
    int searchTimeoutMs = DefaultSearchTimeoutMs;

    // Whether these words (after "upgrade" or "config put") ask for many devices.
    static bool wanted(const QStringList &arguments);
    // `arguments` after "upgrade" or "config put"; an error text when they are wrong.
    static std::optional<QString> parse(Work work, const QStringList &arguments, FleetCommand &into);
    static QString helpText();

    // 0 every device succeeded, 1 some failed, 2 bad arguments or files, 3 stopped by a
    // batch's failures (or the tool port cannot be used). The report goes to `out`,
    // progress (on a terminal) and messages to `err`.
    int run(const ToolNetworkOptions &network, QTextStream &out, QTextStream &err) const;
};
