/*
 * Reads [History] from the given ini file into a HistorySettings, falling back to the defaults.
 */
#include "monitor/history/HistorySettings.h"

#include "common/IniFile.h"

HistorySettings HistorySettings::fromConfig(const QString &configPath)
{
    IniFile ini(configPath);
    ini.load();
    HistorySettings s;
    // Any non-zero integer turns history on.
    s.enabled = ini.readInt("History", "enabled", 1) != 0;
    if (ini.hasKey("History", "max_mb")) {
        const QString text = ini.read("History", "max_mb");
        bool ok = false;
        // Parsed as 64-bit, so a huge number is refused rather than cut down. A refused value
        // leaves the default in place and sets problem.
        const qint64 mb = text.toLongLong(&ok);
        if (ok && mb >= MinMaxMb && mb <= MaxMaxMb)
            s.maxMb = int(mb);
        else
            s.problem = QStringLiteral("max_mb <%1> <not a whole number from %2 to %3>").arg(text).arg(MinMaxMb).arg(MaxMaxMb);
    }
    return s;
}
