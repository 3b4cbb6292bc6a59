/*
 * Deletes old day files of both logs and returns the paths it removed. Event-log files sit
 * directly in the log folder, and system-log files sit in per-month subfolders. A file counts only
 * when its name parses to a valid date, and then one age test decides for both kinds.
 */
#include "monitor/core/LogRetention.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace LogRetention {

namespace {

// The date of a day file, or an invalid date for anything else.
QDate systemLogDay(const QString &monthFolder, const QString &fileName)
{
    static const QRegularExpression month(QStringLiteral("^(\\d{4})(\\d{2})$"));
    static const QRegularExpression day(QStringLiteral("^(\\d{2})\\.log$"));
    const QRegularExpressionMatch m = month.match(monthFolder);
    const QRegularExpressionMatch d = day.match(fileName);
    if (!m.hasMatch() || !d.hasMatch())
        return {};
    // QDate is invalid for impossible parts such as month 13 or day 31 of a 30-day month, so such
    // names are left alone.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), d.captured(1).toInt());
}

QDate eventLogDay(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})\\.log$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace

QStringList purge(const QString &logFolder, const QDate &today, int keepDays)
{
    QStringList deleted;
    // A non-positive keepDays or an invalid today keeps everything.
    if (keepDays <= 0 || !today.isValid())
        return deleted;
    // A file of the day that lies keepDays before today is kept; older ones go.
    const QDate oldestKept = today.addDays(-keepDays);
    // With keepDays 7, a file dated seven days before today is kept, and one dated eight days
    // before is deleted.
    auto isOld = [&](const QDate &day) { return day.isValid() && day < oldestKept; };
    // A file that cannot be removed is not listed and stays for a later run.
    auto remove = [&](const QString &path) {
        if (QFile::remove(path))
            deleted << path;
    };

    const QDir folder(logFolder);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (isOld(eventLogDay(name)))
            remove(folder.filePath(name));

    for (const QString &month : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QDir monthFolder(folder.filePath(month));
        bool removedAny = false;
        for (const QString &name : monthFolder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (isOld(systemLogDay(month, name))) {
                const qsizetype before = deleted.size();
                remove(monthFolder.filePath(name));
                // Counts only files actually removed, so a month whose deletions all failed is
                // never checked for emptiness or removed.
                removedAny = removedAny || deleted.size() > before;
            }
        }
        // A month folder emptied here goes too; one that holds anything else stays.
        if (removedAny && monthFolder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            folder.rmdir(month);
    }
    return deleted;
}

} // namespace LogRetention
