/*
 * Reads a whole input, from a file path or from standard input for "-", with a byte limit. open
 * prepares the QFile, readAll reads it in chunks up to one byte past the limit, and read chains
 * the two and words the open failure.
 */
#include "tool/protocol/InputFile.h"

#include <unistd.h>

namespace InputFile {

QString displayName(const QString &path)
{
    return path == QLatin1String("-") ? QStringLiteral("standard input") : path;
}

std::unique_ptr<QFile> open(const QString &path, QString &reason)
{
    auto file = std::make_unique<QFile>();
    bool opened = false;
    if (path == QLatin1String("-")) {
        // DontCloseHandle leaves descriptor 0 open when the QFile is destroyed.
        opened = file->open(STDIN_FILENO, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    } else {
        file->setFileName(path);
        opened = file->open(QIODevice::ReadOnly);
    }
    if (!opened) {
        reason = file->errorString();
        return nullptr;
    }
    return file;
}

Result readAll(QFile &file, const QString &path, qint64 limit, QByteArray &into, QString &error)
{
    into.clear();
    constexpr qint64 Chunk = 64 * 1024;
    // A read of a pipe returns what has arrived so far; only a read of nothing is its end.
    while (into.size() <= limit) {
        // Each read asks for at most limit + 1 minus what is already held. With limit 10, the loop
        // ends holding 11 bytes and reports TooLarge without reading more.
        const QByteArray chunk = file.read(qMin(Chunk, limit + 1 - into.size()));
        if (chunk.isEmpty()) {
            // An empty read with no error is the end of input. An empty read with an error is a
            // failure, even if some bytes were already read.
            if (file.error() == QFileDevice::NoError)
                return Result::Complete;
            error = QStringLiteral("Cannot read \"%1\". %2").arg(displayName(path), file.errorString());
            return Result::Failed;
        }
        into += chunk;
    }
    return Result::TooLarge;
}

Result read(const QString &path, qint64 limit, QByteArray &into, QString &error)
{
    into.clear();
    QString reason;
    const auto file = open(path, reason);
    if (!file) {
        error = QStringLiteral("Cannot open file \"%1\". %2").arg(displayName(path), reason);
        return Result::Failed;
    }
    return readAll(*file, path, limit, into, error);
}

} // namespace InputFile
