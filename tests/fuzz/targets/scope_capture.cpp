// A scope capture file as anyone may hand the window one to open: it reads as at most
// 3000 lines of at most 1024 characters, each line's text goes into the grid, and the
// file sorts on the first five bytes of its lines (the row numbers).
#include "monitor/diagnostics/ScopeCapture.h"
#include "monitor/diagnostics/ScopeLayout.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir *folder = new QTemporaryDir(fuzz::scratchTemplate());
    const QString path = QDir(folder->path()).filePath(QStringLiteral("capture.txt"));
    const QString sorted = ScopeCapture::sortOutputPath(path);
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const std::optional<QStringList> lines = ScopeCapture::readLines(path);
    FUZZ_CHECK(lines.has_value());
    FUZZ_CHECK(lines->size() <= ScopeCapture::MaxLines);
    ScopeLayout layout;
    for (int r = 0; r < lines->size(); ++r) {
        FUZZ_CHECK(lines->at(r).size() <= ScopeCapture::MaxLineLength);
        layout.setRowText(r, ScopeCapture::rowText(lines->at(r)));
    }
    if (ScopeCapture::sortLines(path, sorted)) {
        // The sort orders on the first five bytes of each line as written.
        QFile out(sorted);
        FUZZ_CHECK(out.open(QIODevice::ReadOnly));
        // Each line was written with CR LF after it: compare the lines as the sort saw them,
        // without that CR (a line shorter than five bytes would otherwise be compared with it).
        QList<QByteArray> back = out.readAll().split('\n');
        FUZZ_CHECK(back.last().isEmpty());
        back.removeLast();
        for (QByteArray &line : back) {
            FUZZ_CHECK(line.endsWith('\r'));
            line.chop(1);
        }
        for (int i = 1; i < back.size(); ++i)
            FUZZ_CHECK(back.at(i - 1).left(5) <= back.at(i).left(5));
    }
    return 0;
}
