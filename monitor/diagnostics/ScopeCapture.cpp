/*
 * Writes the scope's capture file, then moves, sorts and reads finished captures. A capture runs
 * start(), any number of appendLine() calls, then either finish(), which closes the file and hands
 * it to the caller, or discard(), which deletes it. m_path is set only while the temporary file
 * belongs to this object. A finished capture is placed with moveTo(), reordered by sortLines()
 * into the file that sortOutputPath() names, and swapped in by takeSorted(). readLines() loads a
 * saved capture for display.
 */
#include "monitor/diagnostics/ScopeCapture.h"

#include "common/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

QString ScopeCapture::temporaryFileName(const QString &dataFolder, const QString &mac, const QString &portText)
{
    return QDir(dataFolder).filePath(QStringLiteral("%1_%2.tmp").arg(mac, portText));
}

QByteArray ScopeCapture::line(int row, const QString &text)
{
    // Row 17 gives "00017". The width is only a minimum, so a row above 99999 would keep all its
    // digits, while sorting looks at five characters only.
    return QStringLiteral("%1").arg(row, 5, 10, QLatin1Char('0')).toUtf8() + text.toUtf8() + "\r\n";
}

bool ScopeCapture::start(const QString &path)
{
    // A previous unfinished capture is closed and its file deleted before the new path is taken,
    // so one object never leaves two temporary files behind.
    discard();
    m_path = path;
    m_error.clear();
    m_writeFailed = false;
    if (QFile::exists(path))
        QFile::remove(path);
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = m_file.errorString();
        // Nothing was created, so discard() must not delete anything at this path.
        m_path.clear();
        return false;
    }
    return true;
}

void ScopeCapture::appendLine(int row, const QString &text)
{
    if (!m_file.isOpen())
        return;
    const QByteArray bytes = line(row, text);
    // A short write is remembered, not reported here. The flag stays set until the next start()
    // and makes finish() return false.
    if (m_file.write(bytes) != bytes.size())
        m_writeFailed = true;
}

bool ScopeCapture::finish(int txRow, const QString &txText, int rxRow, const QString &rxText)
{
    if (!m_file.isOpen())
        return false;
    appendLine(txRow, txText);
    appendLine(rxRow, rxText);
    // Flushing, and checking the error after close, catch buffered bytes that fail only when they
    // are finally written out.
    if (!m_file.flush())
        m_writeFailed = true;
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        m_writeFailed = true;
    // The finished file is the caller's now: discard() no longer deletes it.
    m_path.clear();
    return !m_writeFailed;
}

void ScopeCapture::discard()
{
    // After finish() m_path is empty, so only a file still being captured is deleted.
    if (m_file.isOpen())
        m_file.close();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
}

namespace {

// rename(): `to`, when it exists, is replaced in one step. The system's reason on failure.
bool renameOver(const QString &from, const QString &to, QString &error, int *failure = nullptr)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // errno is read at once, before any other call can overwrite it.
    const int code = errno;
    if (failure)
        *failure = code;
    error = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

// A copy of `from` in a new file beside `to`, for a rename onto another file system.
// Its path, or nothing (and no file left behind) when it cannot be written whole.
std::optional<QString> copyBeside(const QString &from, const QString &to, QString &error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return std::nullopt;
    }
    // The copy is made in the target's folder, so the final rename stays on one file system. The
    // random suffix keeps it apart from existing files, and auto-removal deletes it on every early
    // return.
    QTemporaryFile out(to + QStringLiteral(".XXXXXX"));
    if (!out.open()) {
        error = out.errorString();
        return std::nullopt;
    }
    char block[65536];
    // read() gives 0 at end of file and -1 on error; a block written short also counts as a
    // failure.
    for (qint64 n = in.read(block, sizeof block); n != 0; n = in.read(block, sizeof block)) {
        if (n < 0 || out.write(block, n) != n) {
            error = n < 0 ? in.errorString() : out.errorString();
            return std::nullopt;
        }
    }
    // fsync puts the bytes on disk before the copy is renamed over the target.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        error = out.errorString();
        return std::nullopt;
    }
    out.setAutoRemove(false);
    return out.fileName();
}

} // namespace

bool ScopeCapture::moveTo(const QString &from, const QString &to, QString &error)
{
    // Moving a file onto itself succeeds only when the file exists.
    if (QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath()) {
        if (QFile::exists(from))
            return true;
        error = QStringLiteral("No such file");
        return false;
    }
    int failure = 0;
    if (renameOver(from, to, error, &failure))
        return true;
    // Any failure other than EXDEV (source and target on different file systems) is final and
    // keeps rename's reason.
    if (failure != EXDEV)
        return false;
    const std::optional<QString> copy = copyBeside(from, to, error);
    if (!copy)
        return false;
    if (!renameOver(*copy, to, error)) {
        QFile::remove(*copy);
        return false;
    }
    // The source is removed only after the copy holds the target's name; a failure to remove it is
    // not reported.
    QFile::remove(from);
    return true;
}

QString ScopeCapture::sortOutputPath(const QString &savedPath)
{
    const QFileInfo info(savedPath);
    // "/caps/run.txt" gives "/caps/run.txt_tmp", in the same folder, so takeSorted() can rename it
    // over the saved file.
    return info.dir().filePath(info.fileName() + QStringLiteral("_tmp"));
}

bool ScopeCapture::sortLines(const QString &input, const QString &output)
{
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The whole file is held in memory, and every line view below points into `all`, which
    // outlives them.
    const QByteArray all = in.readAll();
    in.close();
    std::vector<QByteArrayView> lines;
    qsizetype from = 0;
    // A final LF ends the loop without adding an empty line, and a last line without LF is still
    // taken. One CR before each LF is dropped.
    while (from < all.size()) {
        qsizetype end = all.indexOf('\n', from);
        const qsizetype next = end < 0 ? all.size() : end + 1;
        if (end < 0)
            end = all.size();
        qsizetype stop = end;
        if (stop > from && all[stop - 1] == '\r')
            --stop;
        lines.emplace_back(all.constData() + from, stop - from);
        from = next;
    }
    // Zero-padded five-digit keys compare as bytes in numeric order, e.g. "00002" before "00017".
    // Lines shorter than five bytes compare on the bytes they have.
    std::stable_sort(lines.begin(), lines.end(), [](QByteArrayView a, QByteArrayView b) {
        return a.first(std::min<qsizetype>(5, a.size())) < b.first(std::min<qsizetype>(5, b.size()));
    });
    QByteArray sorted;
    // Two extra bytes per line for the CR LF that every output line gets, including a last line
    // that had none.
    sorted.reserve(all.size() + qsizetype(lines.size()) * 2);
    for (QByteArrayView l : lines) {
        sorted.append(l.data(), l.size());
        sorted.append("\r\n", 2);
    }
    // Checked to the last byte: a sorted file cut short by a full disk would be
    // renamed over the operator's capture.
    return TextFile::writeBytesAtomic(output, sorted);
}

bool ScopeCapture::takeSorted(const QString &sortOutput, const QString &savedPath, QString &error)
{
    // A missing sort output gets its own message instead of rename's reason.
    if (!QFile::exists(sortOutput)) {
        error = QStringLiteral("The sorted capture was not written.");
        return false;
    }
    return renameOver(sortOutput, savedPath, error);
}

std::optional<QStringList> ScopeCapture::readLines(const QString &path, int maxLines,
                                                   const std::function<void()> &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList lines;
    QByteArray current;
    bool pending = false; // characters (or a cut line) since the last LF
    char block[65536];
    // Reading stops once maxLines lines are collected; the rest of the file is never read.
    while (lines.size() < maxLines) {
        const qint64 n = file.read(block, sizeof block);
        if (n <= 0)
            break;
        for (qint64 i = 0; i < n && lines.size() < maxLines; ++i) {
            const char c = block[i];
            // A CR is skipped wherever it stands, not only before an LF.
            if (c == '\r')
                continue;
            if (c == '\n') {
                // Consecutive LFs give empty lines, and these are kept.
                lines << QString::fromUtf8(current);
                current.clear();
                pending = false;
                continue;
            }
            pending = true;
            // Bytes past MaxLineLength are dropped but still mark the line as pending, so the line
            // ends only at the next LF.
            if (current.size() < MaxLineLength)
                current += c;
        }
        if (progress)
            progress();
    }
    if (pending && lines.size() < maxLines)
        lines << QString::fromUtf8(current);
    return lines;
}
