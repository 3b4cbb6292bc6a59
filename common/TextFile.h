#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whole-file text I/O in the files' own encoding (UTF-8) with atomic, durable
// replacement: a file is written to a temporary file in the same folder, synced to
// the disk and renamed over the old one, so neither a full disk, a crash nor a
// power cut leaves half a file. A write that fails keeps the old file and says why
// in `error`.
namespace TextFile {
bool read(const QString &path, QString &content);
bool readBytes(const QString &path, QByteArray &content);
bool writeAtomic(const QString &path, const QString &content, QString *error = nullptr);
bool writeBytesAtomic(const QString &path, const QByteArray &content, QString *error = nullptr);
// Splits text into lines at CR LF, LF or a lone CR; a last line without its line
// end is kept, a final line end starts no empty line.
QStringList splitLines(const QString &text);
// Creates the folder that holds path when it is missing.
bool ensureParentFolder(const QString &path);
// Deletes the temporary files an earlier process left beside path when it was
// killed between writing and renaming, and returns their paths. Call it only while
// no other process may be writing path (the monitor holds its root folder lock).
QStringList removeLeftoverTemporaries(const QString &path);
} // namespace TextFile
