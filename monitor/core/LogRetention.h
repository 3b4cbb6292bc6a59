#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Deletes the day files of both logs that are older than the days to keep:
// system-log files "yyyyMM/dd.log" and event-log files "yyyy-MM-dd.log" under the
// log folder. Nothing else in the folder is touched.
namespace LogRetention {
QStringList purge(const QString &logFolder, const QDate &today, int keepDays);
}
