#pragma once

#include <QDateTime>
#include <QStringList>

#include <cstdio>
#include <optional>

// `corvanel history`: the port counter history of one device for scripts and services,
// read while a monitor runs on the same root (read-only, without the root's lock).
//
//   corvanel history --root DIR --mac MAC [--port N] [--from T] [--to T]
//                    [--resolution minute|hour|day] [--csv|--json]
namespace HistoryCommand {

enum Status { Ok = 0, Unreadable = 1, Usage = 2 };

// Runs it with the arguments after the word "history"; writes to `out` and `err`.
int run(const QStringList &arguments, const QDateTime &now, FILE *out, FILE *err);

// A time as the options take it: "now"; relative to now, "-90m", "-36h", "-7d", "-2w"
// (s, m, h, d, w); a local date "2026-03-10" (its midnight); a date and time
// "2026-03-10T09:30" or "2026-03-10 09:30:15", local unless it ends in Z or an offset
// (+01:00). Seconds since 1970; nothing for text that is none of these.
std::optional<qint64> parseTime(const QString &text, const QDateTime &now);
// "0011223344AA", "00:11:22:33:44:aa", "00-11-22-33-44-AA" as the monitor writes MACs.
std::optional<QString> parseMac(const QString &text);

} // namespace HistoryCommand
