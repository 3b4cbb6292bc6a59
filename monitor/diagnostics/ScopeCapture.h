#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The scope's capture file: one line per completed display row, the row number as
// five digits with leading zeros followed by the row's text, CR LF at the end.
// Lines are written in the order rows are completed (Tx and Rx interleaved by
// time); sorting on the first five characters puts them back in display order.
class ScopeCapture {
public:
    // The longest line an opened capture file gives; the rest of a longer line is dropped.
    static constexpr int MaxLineLength = 1024;
    // An opened file fills at most the grid's rows.
    static constexpr int MaxLines = 3000;

    ScopeCapture() = default;
    ScopeCapture(const ScopeCapture &) = delete;
    ScopeCapture &operator=(const ScopeCapture &) = delete;
    ~ScopeCapture() { discard(); }

    // "<data folder>/<MAC>_<port>.tmp", for example Data/00A0B1C2D3E4_03.tmp.
    static QString temporaryFileName(const QString &dataFolder, const QString &mac, const QString &portText);
    // One line: "00017" + text + CR LF.
    static QByteArray line(int row, const QString &text);

    // Deletes an old file of that name, creates the file empty and holds it open.
    // False (and not capturing) when it cannot be created; error() says why.
    bool start(const QString &path);
    bool capturing() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    QString error() const { return m_error; }

    // A completed row while capturing; ignored otherwise.
    void appendLine(int row, const QString &text);
    // Capture stop: the current Tx row, then the current Rx row, then the file is
    // closed and left to the caller. False when the file could not be written completely.
    bool finish(int txRow, const QString &txText, int rxRow, const QString &rxText);
    // Closes the file if open and deletes the temporary file.
    void discard();

    // Moves a finished capture to the chosen path; a file already there is replaced
    // by one rename(), so the path holds the old file or the new one, never neither.
    // On another file system the capture is first copied beside the path. On
    // failure `from` is kept, the path is untouched, and `error` says why.
    static bool moveTo(const QString &from, const QString &to, QString &error);
    // The sort output beside the saved file: its name + "_tmp".
    static QString sortOutputPath(const QString &savedPath);
    // Reads `input`, sorts its lines on their first five characters (stable, so
    // lines of the same row keep their order) and writes them to `output`.
    static bool sortLines(const QString &input, const QString &output);
    // The saved file is replaced by the sort output, by one rename(). On failure both
    // stay as they are and `error` says why.
    static bool takeSorted(const QString &sortOutput, const QString &savedPath, QString &error);

    // Line reader: CR bytes skipped, LF ends a line, a last line without LF counts,
    // at most maxLines lines of at most MaxLineLength characters. `progress` is
    // called between blocks read, so a window can stay responsive. Nothing when the
    // file cannot be opened.
    static std::optional<QStringList> readLines(const QString &path, int maxLines = MaxLines,
                                                const std::function<void()> &progress = {});
    // What an opened line shows: its text after the row number; shorter lines show nothing.
    static QString rowText(const QString &line) { return line.size() > 5 ? line.mid(5) : QString(); }

private:
    QFile m_file;
    QString m_path;
    QString m_error;
    bool m_writeFailed = false;
};
