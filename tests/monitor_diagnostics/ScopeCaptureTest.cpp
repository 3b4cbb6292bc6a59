/*
 * Tests ScopeCapture's capture file and the save-and-sort path that follows it. start() opens a
 * temporary file named after a device and a port, appendLine adds row-numbered lines, and finish()
 * writes the last Tx and Rx rows. Saving then takes three steps: moveTo moves the file to its
 * destination, sortLines writes a row-sorted copy to sortOutputPath, and takeSorted puts that copy
 * in the saved file's place. Each line is a five-digit, zero-padded row number, then the text,
 * then CRLF. Every failing step leaves the files it touched as they were. readLines and rowText
 * are checked as the way a saved capture is read back.
 */
#include "monitor/diagnostics/ScopeCapture.h"
#include "monitor/diagnostics/ScopeLayout.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {
class ScopeCaptureTest : public ::testing::Test {
protected:
    // All tests in this fixture use the same device and port, so every capture goes to
    // Data/00A0B1C2D3E4_03.tmp.
    QString tmp() const { return ScopeCapture::temporaryFileName(dir.file("Data"), "00A0B1C2D3E4", "03"); }
    void SetUp() override { QDir().mkpath(dir.file("Data")); }
    // Saves and sorts a finished capture the way the window does.
    QByteArray saveSorted(const QString &savedName)
    {
        // The three steps run in this order; the sort output must be gone afterwards, because
        // takeSorted moved it onto the saved file.
        const QString saved = dir.file(savedName);
        QString error;
        EXPECT_TRUE(ScopeCapture::moveTo(tmp(), saved, error)) << error.toStdString();
        const QString output = ScopeCapture::sortOutputPath(saved);
        EXPECT_TRUE(ScopeCapture::sortLines(saved, output));
        EXPECT_TRUE(ScopeCapture::takeSorted(output, saved, error)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(output));
        return dir.read(savedName);
    }

    TempDir dir;
    ScopeCapture capture;
};
} // namespace

TEST_F(ScopeCaptureTest, TheTemporaryFileIsNamedAfterDeviceAndPort)
{
    EXPECT_EQ(QFileInfo(tmp()).fileName(), "00A0B1C2D3E4_03.tmp");
    EXPECT_EQ(QFileInfo(tmp()).dir().dirName(), "Data");
    // Row 17 is padded to "00017", and the text and CRLF follow directly.
    EXPECT_EQ(ScopeCapture::line(17, "4142"), QByteArray("000174142\r\n"));
    EXPECT_EQ(ScopeCapture::sortOutputPath("/x/y/cap.txt"), "/x/y/cap.txt_tmp");
}

TEST_F(ScopeCaptureTest, ACaptureWithNoCompletedRowGivesTwoLines)
{
    // start() truncates this leftover content: after finish, the file holds only the two new
    // lines.
    dir.write("Data/00A0B1C2D3E4_03.tmp", "left over from an earlier run");
    ASSERT_TRUE(capture.start(tmp()));
    EXPECT_TRUE(capture.capturing());
    // With empty text, row 1 is written as the row number alone, giving "00001\r\n".
    EXPECT_TRUE(capture.finish(0, "4142", 1, ""));
    EXPECT_FALSE(capture.capturing());
    EXPECT_EQ(dir.read("Data/00A0B1C2D3E4_03.tmp"), QByteArray("000004142\r\n00001\r\n"));
    capture.discard();
    EXPECT_TRUE(QFile::exists(tmp())) << "a finished capture is no longer the capture's to delete";
}

TEST_F(ScopeCaptureTest, RowsCompletedOutOfOrderAreSortedIntoDisplayOrder)
{
    ScopeLayout layout;
    layout.setRowCapacity(4);
    ASSERT_TRUE(capture.start(tmp()));
    // The layout reports each row as it completes, so rows reach the capture file in completion
    // order, not in row order.
    layout.captureLine = [&](int row, const QString &text) { capture.appendLine(row, text); };
    layout.push("TX:41");   // Tx row 0 not yet complete
    layout.push("RX:4243"); // Rx row 1 complete first
    layout.push("TX:44");   // Tx row 0 completes now, after the Rx run
    layout.displayAll();
    ASSERT_TRUE(capture.finish(layout.TxRow, layout.row(layout.TxRow), layout.RxRow, layout.row(layout.RxRow)));
    const QByteArray written = dir.read("Data/00A0B1C2D3E4_03.tmp");
    // Rx row 1 completed first, so the unsorted file starts with it.
    ASSERT_TRUE(written.startsWith("00001")) << written.constData();

    const QByteArray sorted = saveSorted("capture.txt");
    QList<QByteArray> lines = sorted.split('\n');
    ASSERT_EQ(lines.takeLast(), "");
    ASSERT_EQ(lines.size(), 5);
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    EXPECT_TRUE(lines[0].startsWith("00000")) << "Tx row 0 comes before Rx row 1 after the sort";
    EXPECT_TRUE(lines[1].startsWith("00001"));
    // Sorting only reorders lines: the sorted file has as many lines as the written one.
    EXPECT_EQ(lines.size(), written.count('\n'));
}

TEST_F(ScopeCaptureTest, RepeatedRowNumbersStandTogetherInTheirOrder)
{
    // The sort keeps lines with the same row number in their original order, and it adds CRLF to a
    // last line that had none.
    dir.write("Data/00A0B1C2D3E4_03.tmp", "00000a\r\n00001b\r\n00002c\r\n00000d\r\n00001e\r\n00002f");
    EXPECT_EQ(saveSorted("cap.txt"), QByteArray("00000a\r\n00000d\r\n00001b\r\n00001e\r\n00002c\r\n00002f\r\n"));
}

TEST_F(ScopeCaptureTest, SavingOverAFileReplacesIt)
{
    // The old file is longer than the new capture; after the move, none of its tail remains.
    dir.write("old.txt", "an older capture that is much longer than the new one\r\n");
    ASSERT_TRUE(capture.start(tmp()));
    capture.finish(0, "", 1, "");
    QString error;
    EXPECT_TRUE(ScopeCapture::moveTo(tmp(), dir.file("old.txt"), error));
    EXPECT_EQ(dir.read("old.txt"), QByteArray("00000\r\n00001\r\n"));
    EXPECT_FALSE(QFile::exists(tmp()));
}

// The old file is replaced in one step: a move or a sort that fails leaves every
// file as it was, never the destination deleted and nothing in its place.
TEST_F(ScopeCaptureTest, AFailedReplaceLeavesBothFilesAsTheyWere)
{
    const QByteArray old = "an older capture\r\n";
    dir.write("old.txt", old);
    QString error;
    // The capture to move is gone (deleted meanwhile): the old file stays.
    EXPECT_FALSE(ScopeCapture::moveTo(tmp(), dir.file("old.txt"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read("old.txt"), old);

    // The destination cannot be replaced (a folder holding a file): the capture stays.
    dir.write("folder.txt/inside", "x");
    ASSERT_TRUE(capture.start(tmp()));
    capture.finish(0, "41", 1, "");
    error.clear();
    EXPECT_FALSE(ScopeCapture::moveTo(tmp(), dir.file("folder.txt"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read("Data/00A0B1C2D3E4_03.tmp"), QByteArray("0000041\r\n00001\r\n"));

    // The sorted output cannot take the saved file's place: both stay.
    dir.write("sorted_tmp", "sorted\r\n");
    error.clear();
    EXPECT_FALSE(ScopeCapture::takeSorted(dir.file("sorted_tmp"), dir.file("folder.txt"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read("sorted_tmp"), QByteArray("sorted\r\n"));
    EXPECT_EQ(dir.read("folder.txt/inside"), QByteArray("x"));
}

TEST_F(ScopeCaptureTest, AMoveOntoAnotherFileSystemCopiesThenReplacesInOneStep)
{
    // /dev/shm is a memory file system on Linux, another one than the test's folder
    // as a rule; where it is the same, the plain rename is what runs.
    QTemporaryDir other(QStringLiteral("/dev/shm/corvanel-test-XXXXXX"));
    if (!other.isValid())
        GTEST_SKIP() << "no /dev/shm to move to";
    const QString to = other.filePath("capture.txt");
    QFile old(to);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old\r\n");
    old.close();
    ASSERT_TRUE(capture.start(tmp()));
    capture.finish(0, "41", 1, "42");
    QString error;
    ASSERT_TRUE(ScopeCapture::moveTo(tmp(), to, error)) << error.toStdString();
    QFile moved(to);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("0000041\r\n0000142\r\n"));
    EXPECT_FALSE(QFile::exists(tmp()));
    // Only capture.txt remains in the other file system, so no intermediate copy is left beside
    // it.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files), QStringList{"capture.txt"}) << "no copy left beside it";
}

TEST_F(ScopeCaptureTest, ATemporaryFileThatCannotBeCreatedDoesNotCount)
{
    // The folder does not exist, so creating the file fails; afterwards appendLine does nothing
    // and finish returns false.
    EXPECT_FALSE(capture.start(dir.file("missing/folder/x.tmp")));
    EXPECT_FALSE(capture.capturing());
    EXPECT_FALSE(capture.error().isEmpty());
    capture.appendLine(0, "41"); // harmless
    EXPECT_FALSE(capture.finish(0, "", 1, ""));
}

TEST_F(ScopeCaptureTest, DiscardDeletesTheTemporaryFile)
{
    ASSERT_TRUE(capture.start(tmp()));
    capture.appendLine(0, "41");
    capture.discard();
    EXPECT_FALSE(capture.capturing());
    EXPECT_FALSE(QFile::exists(tmp()));
}

TEST_F(ScopeCaptureTest, TheLineReaderSkipsCarriageReturnsAndKeepsALastLineWithoutEnd)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList lines;
    };
    const QList<Case> cases = {
        {"crlf", "00000ab\r\n00001cd\r\n", {"00000ab", "00001cd"}},
        {"lf only and a last line", "a\nb\nlast", {"a", "b", "last"}},
        {"empty lines stay", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"cr inside a line is dropped", "a\rb\n", {"ab"}},
        {"empty file", "", {}},
        {"only a cr", "\r", {}},
    };
    for (const Case &c : cases) {
        dir.write("in.txt", c.bytes);
        const auto lines = ScopeCapture::readLines(dir.file("in.txt"));
        ASSERT_TRUE(lines) << c.name;
        EXPECT_EQ(*lines, c.lines) << c.name;
    }
    EXPECT_FALSE(ScopeCapture::readLines(dir.file("nothing.txt")));
}

TEST_F(ScopeCaptureTest, TheLineReaderStopsAtTheGridAndCutsLongLines)
{
    QByteArray many;
    // The 3100 short lines go past the reader's default limit of 3000 lines, so the long line
    // after them is never reached.
    for (int i = 0; i < 3100; ++i)
        many += ScopeCapture::line(i, "x");
    many += QByteArray(5000, 'y') + "\r\nz\r\n";
    dir.write("in.txt", many);
    auto lines = ScopeCapture::readLines(dir.file("in.txt"));
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), 3000);
    EXPECT_EQ(lines->last(), "02999x");

    dir.write("long.txt", "00000" + QByteArray(5000, 'y') + "\r\n00001z\r\n");
    int blocks = 0;
    // The third argument is called at least once while this file is read; the first line is cut to
    // MaxLineLength, and the next line is still read whole.
    lines = ScopeCapture::readLines(dir.file("long.txt"), 3000, [&] { ++blocks; });
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2);
    EXPECT_EQ(lines->at(0).size(), ScopeCapture::MaxLineLength) << "cut at 1024, the rest dropped";
    EXPECT_EQ(lines->at(1), "00001z");
    EXPECT_GE(blocks, 1);
}

TEST_F(ScopeCaptureTest, AnOpenedLineShowsItsTextWithoutTheRowNumber)
{
    // The first five characters are the row number; a line of five or fewer characters gives empty
    // text.
    EXPECT_EQ(ScopeCapture::rowText("000174142"), "4142");
    EXPECT_EQ(ScopeCapture::rowText("00017"), "");
    EXPECT_EQ(ScopeCapture::rowText("017"), "");
    EXPECT_EQ(ScopeCapture::rowText("00017  4142"), "  4142") << "alignment spaces stay";
}

// The sorted file replaces the operator's capture: one cut short by a full disk must
// not be taken as sorted.
TEST(ScopeCaptureSort, AFullDiskIsAFailedSortAndTheCaptureIsKept)
{
    TempDir dir;
    QByteArray capture;
    // Rows are written from 200 down to 1, so the sort has to reverse them; for example, 100000 +
    // 200 gives "100200", and mid(1) gives "00200".
    for (int row = 200; row > 0; --row)
        capture += QByteArray::number(100000 + row).mid(1) + "TX:41 42 43 44 45 46 47 48 49 50\r\n";
    dir.write("capture.txt", capture);
    const QString output = ScopeCapture::sortOutputPath(dir.file("capture.txt"));
    {
        // The limit lasts only for this block. The capture is well over 1024 bytes, so the sorted
        // output cannot be written in full.
        const FileSizeLimit limit(1024);
        EXPECT_FALSE(ScopeCapture::sortLines(dir.file("capture.txt"), output));
    }
    // A failed sort removes its partial output, so takeSorted cannot pick up a truncated file.
    EXPECT_FALSE(QFile::exists(output)) << "no cut sorted file is left to be taken";
    EXPECT_EQ(dir.read("capture.txt"), capture);
}
