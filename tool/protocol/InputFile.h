#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

// Files the tool reads whole (settings files, their JSON form, firmware images), from a
// path or from standard input ("-"). A pipe, a FIFO or a device has no size to trust
// until it has been read to its end, and some never end (/dev/zero), so a read stops one
// byte past the largest input that makes sense and refuses what is larger.
namespace InputFile {

enum class Result { Complete, TooLarge, Failed };

// "standard input" for "-", else the path.
QString displayName(const QString &path);

// Opens `path` read-only; "-" is standard input. Nothing, with the system's reason in
// `reason` ("No such file or directory"), when it cannot be opened.
std::unique_ptr<QFile> open(const QString &path, QString &reason);

// Reads `file` (opened from `path`) from where it stands to its end, at most `limit`
// bytes: TooLarge, with nothing read past limit + 1 bytes, when there is more; Failed,
// with the reason in `error`, on a read error.
Result readAll(QFile &file, const QString &path, qint64 limit, QByteArray &into, QString &error);

// Both: the whole content of `path`, at most `limit` bytes; a file that cannot be opened
// is Failed with "Cannot open file \"x\". No such file or directory".
Result read(const QString &path, qint64 limit, QByteArray &into, QString &error);

} // namespace InputFile
