/*
 * Tests the settings file, which is an 81-byte network record followed by a 41-byte operation
 * record per port and then a 16-byte serial record per port. The tests cover building it, reading
 * it back, the checks that refuse short, oversized or inconsistent input, and saving and loading
 * through files, FIFOs, pipes and device nodes. twoPorts supplies a two-port file, and fourPorts
 * with storedInOrder produce files whose records are stored out of order.
 */
#include "tool/protocol/SettingsFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/TwoPortSettings.h"
#include "tests/tool_protocol/Bytes.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// The MAC in dashed text, as the records' builders take it.
const char *const Mac = "00-1A-2B-3C-4D-5E";

SettingsFile twoPorts() { return twoPortSettings(Mac); }
} // namespace

TEST(SettingsFile, LayoutIsTheRecordsOneAfterTheOther)
{
    const SettingsFile f = twoPorts();
    const QByteArray bytes = f.build();
    // 81 + 57 * 2 = 195 bytes. Operation records start at 81 and 122, and serial records start at
    // 163 and 179.
    ASSERT_EQ(bytes.size(), 81 + 57 * 2);
    EXPECT_EQ(bytes.left(81), f.network.build());
    EXPECT_EQ(bytes.mid(81, 41), f.operations[0].build());
    EXPECT_EQ(bytes.mid(122, 41), f.operations[1].build());
    EXPECT_EQ(bytes.mid(163, 16), f.serials[0].build());
    EXPECT_EQ(bytes.mid(179, 16), f.serials[1].build());
    // Letters are those of a write, whatever the records held.
    EXPECT_EQ(bytes[1], 'N');
    // Byte 1 of each record holds its letter.
    EXPECT_EQ(bytes[81 + 1], 'O');
    EXPECT_EQ(bytes[163 + 1], 'U');
    EXPECT_EQ(quint8(bytes[79]), 0x77); // device byte carried
    EXPECT_EQ(quint8(bytes[77]), 0x00); // reserved
}

TEST(SettingsFile, ReadsBackWhatWasWritten)
{
    const SettingsFile f = twoPorts();
    SettingsFile back;
    QString error;
    ASSERT_TRUE(SettingsFile::read(f.build(), back, error)) << error.toStdString();
    EXPECT_EQ(back.network, f.network);
    EXPECT_EQ(back.operations, f.operations);
    EXPECT_EQ(back.serials, f.serials);
    // Rebuilding what was read gives the same bytes, so no field is lost on the way.
    EXPECT_EQ(back.build(), f.build());
}

TEST(SettingsFile, AnAliasThatIsNotUtf8IsKeptByteForByte)
{
    // Export and Import go through the settings file: the alias stays the device's bytes.
    QByteArray bytes = twoPorts().build();
    // The alias of the second operation record sits at 81 + 41 + 12 = 134 and is 16 bytes long.
    // Bytes 0xE9 and 0xFF in that position are not valid UTF-8.
    bytes.replace(81 + 41 + 12, 16, QByteArray("caf\xE9\xFF") + zeros(11));
    SettingsFile read;
    QString error;
    ASSERT_TRUE(SettingsFile::read(bytes, read, error)) << error.toStdString();
    EXPECT_EQ(read.build(), bytes);
}

namespace {
// Four ports whose settings tell them apart, and a file with the records of each group
// stored in the order given (port numbers from 1).
SettingsFile fourPorts()
{
    // Starts from the two-port file and replaces both record lists so the port count and the lists
    // agree.
    SettingsFile f = twoPorts();
    f.network.portCount = 4;
    f.operations.clear();
    f.serials.clear();
    for (int port = 0; port < 4; ++port) {
        // Each port gets its own TCP port (5001 + port) and alias, so a record that lands on the
        // wrong port shows up.
        f.operations.append(PortOperationRecord{'O', Mac, port, "TCP_Server", QString::number(5001 + port),
                                                QStringLiteral("Line %1").arg(port + 1), "Data", "10.0.0.9", "0", "0",
                                                "0", false});
        // Baud rates are picked from the list by port, giving 1200 for port 0 up to 9600 for port
        // 3.
        f.serials.append(PortSerialRecord{'U', Mac, port, "RS232", QStringList{"1200", "2400", "4800", "9600"}[port],
                                          "8", "1", "None", "None"});
    }
    return f;
}

QByteArray storedInOrder(const SettingsFile &f, QList<int> operationOrder, QList<int> serialOrder)
{
    // The canonical layout gives the operation record for port p at 81 + 41 * (p - 1). The serial
    // records start after all four operation records, so port 3's serial record is at 81 + 164 +
    // 32 = 277.
    const QByteArray canonical = f.build();
    QByteArray bytes = canonical.left(81);
    for (int port : operationOrder)
        bytes += canonical.mid(81 + 41 * (port - 1), 41);
    for (int port : serialOrder)
        bytes += canonical.mid(81 + 41 * 4 + 16 * (port - 1), 16);
    return bytes;
}
} // namespace

TEST(SettingsFile, ThePortIndexInsideEachRecordDecidesItsPort)
{
    // Records stored 2, 1, 3, 4: port 1 keeps port 1's settings.
    const SettingsFile f = fourPorts();
    // Operation records are stored as 2, 1, 3, 4 and serial records in reverse.
    const QByteArray shuffled = storedInOrder(f, {2, 1, 3, 4}, {4, 3, 2, 1});
    SettingsFile read;
    QString error;
    ASSERT_TRUE(SettingsFile::read(shuffled, read, error)) << error.toStdString();
    ASSERT_EQ(read.operations.size(), 4);
    for (int port = 0; port < 4; ++port) {
        EXPECT_EQ(read.operations[port].portIndex, port);
        EXPECT_EQ(read.operations[port].alias, QStringLiteral("Line %1").arg(port + 1));
        EXPECT_EQ(read.serials[port].portIndex, port);
        EXPECT_EQ(read.serials[port].baudRate, f.serials[port].baudRate);
    }
    // Read places each record by its port index, so rebuilding gives the canonical order again.
    EXPECT_EQ(read.build(), f.build());
}

TEST(SettingsFile, APortIndexBeyondTheCountOrTwiceIsRefused)
{
    const SettingsFile f = fourPorts();
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *error;
    };
    QByteArray beyond = f.build();
    // Byte 8 of a record holds its port index counted from 0, after the letter at byte 1 and the
    // MAC at bytes 2 to 7. A 7 therefore names port 8.
    beyond[81 + 41 * 2 + 8] = char(7); // the third operation record names port 8
    QByteArray serialBeyond = f.build();
    // The first serial record starts at 81 + 41 * 4 = 245.
    serialBeyond[81 + 41 * 4 + 8] = char(4); // the first serial record names port 5
    const Case cases[] = {
        {"an operation record beyond the ports", beyond,
         "The settings file's operation record number 3 is for port 8, but the file has 4 ports."},
        {"a serial record beyond the ports", serialBeyond,
         "The settings file's serial record number 1 is for port 5, but the file has 4 ports."},
        {"port 2 twice", storedInOrder(f, {1, 2, 2, 4}, {1, 2, 3, 4}),
         "The settings file holds two operation records for port 2."},
        {"serial port 4 twice", storedInOrder(f, {1, 2, 3, 4}, {4, 2, 3, 4}),
         "The settings file holds two serial records for port 4."},
    };
    for (const auto &c : cases) {
        SettingsFile read;
        QString error;
        // The message counts records from 1 in stored order and counts ports from 1.
        EXPECT_FALSE(SettingsFile::read(c.bytes, read, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(SettingsFile, PortCountZeroIsTheNetworkRecordAlone)
{
    SettingsFile f = twoPorts();
    // With no ports, the file is only the network record, both when built and when read.
    f.network.portCount = 0;
    const QByteArray bytes = f.build();
    EXPECT_EQ(bytes.size(), 81);
    SettingsFile back;
    QString error;
    ASSERT_TRUE(SettingsFile::read(bytes, back, error));
    EXPECT_TRUE(back.operations.isEmpty());
    EXPECT_TRUE(back.serials.isEmpty());
}

TEST(SettingsFile, ShortFilesAreRefusedWithNothingRead)
{
    const QByteArray whole = twoPorts().build();
    // Sizes 0, 3 and 80 are shorter than the network record. Size 81 is the network record alone
    // while the count says 2, and 194 is one byte short of two ports.
    for (int size : {0, 3, 80, 81, 81 + 57 * 2 - 1}) {
        // back starts out full so the test can see a refused read clear it: the port count becomes
        // 0 and the lists are emptied.
        SettingsFile back = twoPorts();
        QString error;
        EXPECT_FALSE(SettingsFile::read(whole.left(size), back, error)) << size;
        EXPECT_TRUE(error.contains("too short")) << error.toStdString();
        EXPECT_EQ(back.network.portCount, 0) << size;
        EXPECT_TRUE(back.operations.isEmpty()) << size;
    }
    // Bytes after the layout are ignored.
    SettingsFile back;
    QString error;
    // Bytes after the layout are accepted and not checked.
    EXPECT_TRUE(SettingsFile::read(whole + "extra", back, error));
}

TEST(SettingsFile, TextsOutsideTheirListsAreWrittenFF)
{
    SettingsFile f = twoPorts();
    // The type is at byte 28 of an operation record. Stop bits and flow control are at bytes 12
    // and 14 of a serial record. A text not in its list, empty included, is written as 0xFF.
    f.operations[0].type = "Fax";
    f.serials[1].stopBits = "3";
    f.serials[1].flowControl = "";
    const QByteArray bytes = f.build();
    EXPECT_EQ(quint8(bytes[81 + 28]), 0xFF);
    EXPECT_EQ(quint8(bytes[179 + 12]), 0xFF);
    EXPECT_EQ(quint8(bytes[179 + 14]), 0xFF);
}

TEST(SettingsFile, AChoiceBeyondItsListStopsTheReadThere)
{
    QByteArray bytes = twoPorts().build();
    // Byte 13 of the first serial record is its parity.
    bytes[163 + 13] = char(9); // parity of port 0's serial record
    SettingsFile back;
    QString error;
    EXPECT_FALSE(SettingsFile::read(bytes, back, error));
    EXPECT_EQ(error, "List index out of bounds (9)");
    // Fields are filled in byte order and the read stops at the bad one. Both operation records
    // are complete, and the serial record that was reached keeps its stop bits from byte 12 but
    // leaves flow control from byte 14 empty.
    EXPECT_EQ(back.operations.size(), 2);
    ASSERT_EQ(back.serials.size(), 1);
    EXPECT_EQ(back.serials[0].stopBits, "1"); // before the bad byte
    EXPECT_EQ(back.serials[0].flowControl, ""); // after it
}

TEST(SettingsFile, ABadNumberWritesNothing)
{
    TempDir dir;
    SettingsFile f = twoPorts();
    // "3O" uses the letter O, so the number check fails during save before any file is created.
    f.operations[1].alive = "3O";
    QString error;
    EXPECT_FALSE(SettingsFile::save(dir.file("a.tvq"), f, error));
    EXPECT_EQ(error, "'3O' is not a valid integer value");
    EXPECT_FALSE(dir.exists("a.tvq"));
}

TEST(SettingsFile, SavesAndLoadsAFile)
{
    TempDir dir;
    SettingsFile f = twoPorts();
    QString error;
    ASSERT_TRUE(SettingsFile::save(dir.file("a.tvq"), f, error)) << error.toStdString();
    // The saved file is exactly what build returns.
    EXPECT_EQ(dir.read("a.tvq"), f.build());
    SettingsFile back;
    ASSERT_TRUE(SettingsFile::load(dir.file("a.tvq"), back, error));
    EXPECT_EQ(back.network, f.network);
    EXPECT_FALSE(SettingsFile::load(dir.file("missing.tvq"), back, error));
    // The error names the path that could not be loaded.
    EXPECT_TRUE(error.contains("missing.tvq"));
}

TEST(SettingsFile, AFifoOrADeviceIsWrittenThroughAndStaysWhatItIs)
{
    // The atomic replacement is for files: a FIFO or a device node replaced by a plain
    // file would no longer reach its reader.
    TempDir dir;
    const SettingsFile f = twoPorts();
    const QByteArray fifo = QFile::encodeName(dir.file("pipe"));
    // The read end is opened first and non-blocking, so the FIFO already has a reader when save
    // opens it for writing.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QString error;
    EXPECT_TRUE(SettingsFile::save(dir.file("pipe"), f, error)) << error.toStdString();
    QByteArray received(4096, '\0');
    // A single read of up to 4096 bytes is enough for the 195 bytes written.
    const ssize_t n = ::read(reader, received.data(), size_t(received.size()));
    ::close(reader);
    // qMax keeps a failed read, which returns -1, from becoming a negative length.
    EXPECT_EQ(received.left(qMax<ssize_t>(n, 0)), f.build());
    struct stat status {};
    ASSERT_EQ(::stat(fifo.constData(), &status), 0);
    // The FIFO must still be a FIFO and not have been replaced by a regular file.
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // A character device of our own (the null device's numbers), where it may be made.
    const QByteArray node = QFile::encodeName(dir.file("null"));
    // Making a character device usually needs privileges. When it fails, the test is skipped after
    // the FIFO part has already run.
    if (::mknod(node.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (" << std::strerror(errno) << "): the FIFO case ran";
    EXPECT_TRUE(SettingsFile::save(dir.file("null"), f, error)) << error.toStdString();
    ASSERT_EQ(::stat(node.constData(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST(SettingsFile, AMissingFolderOrAFolderIsRefused)
{
    TempDir dir;
    QDir().mkdir(dir.file("folder"));
    const struct {
        QString path;
        const char *error;
    } cases[] = {
        {dir.file("missing/a.tvq"), "does not exist"},
        {dir.file("folder"), "It is not a file"},
    };
    for (const auto &c : cases) {
        QString error;
        // canSave and save give the same error, so checking before saving predicts the failure.
        EXPECT_FALSE(SettingsFile::canSave(c.path, error)) << c.path.toStdString();
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        error.clear();
        EXPECT_FALSE(SettingsFile::save(c.path, twoPorts(), error)) << c.path.toStdString();
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    }
    // Save does not create a missing parent folder.
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing"))); // not made on the way
    QString error;
    // A new file in an existing folder passes the check.
    EXPECT_TRUE(SettingsFile::canSave(dir.file("new.tvq"), error)) << error.toStdString();
}

TEST(SettingsFile, AFileLargerThanTheLargestDeviceIsRefusedUnread)
{
    // 81 + 57 x 255 bytes is the most a settings file holds; /dev/zero never ends.
    SettingsFile largest = twoPorts();
    // Copying port 0's records up to 255 ports gives 81 + 57 * 255 = 14616 bytes, the largest
    // file.
    largest.network.portCount = 255;
    while (largest.operations.size() < 255) {
        largest.operations << largest.operations[0];
        largest.serials << largest.serials[0];
    }
    const QByteArray bytes = largest.build();
    ASSERT_EQ(bytes.size(), SettingsFile::MaxSize);
    ASSERT_EQ(SettingsFile::MaxSize, 14616);
    TempDir dir;
    dir.write("largest.tvq", bytes);
    // The same bytes with one more, which is 14617.
    dir.write("one-more.tvq", bytes + '\0');
    SettingsFile read;
    QString error;
    EXPECT_TRUE(SettingsFile::load(dir.file("largest.tvq"), read, error)) << error.toStdString();
    EXPECT_EQ(read.network.portCount, 255);
    // /dev/zero never ends, so load has to stop reading after the size limit rather than read to
    // the end.
    for (const QString &path : {dir.file("one-more.tvq"), QStringLiteral("/dev/zero")}) {
        EXPECT_FALSE(SettingsFile::load(path, read, error)) << path.toStdString();
        EXPECT_EQ(error, QStringLiteral("\"%1\" is larger than 14616 bytes, the size of a settings file of a device "
                                        "with 255 ports: it is not a settings file.")
                             .arg(path));
        // A refused load leaves the port count at 0.
        EXPECT_EQ(read.network.portCount, 0);
    }
}

TEST(SettingsFile, AFileFromAPipeIsReadToItsEnd)
{
    // config show <(...) reads a pipe, which is empty until its writer has written.
    const QByteArray bytes = twoPorts().build();
    int fds[2];
    // All 195 bytes are written and the write end is closed before load runs. Load then sees end
    // of file right after them through the /dev/fd path.
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fds[1]);
    SettingsFile read;
    QString error;
    EXPECT_TRUE(SettingsFile::load(QStringLiteral("/dev/fd/%1").arg(fds[0]), read, error)) << error.toStdString();
    ::close(fds[0]);
    EXPECT_EQ(read.build(), bytes);
}

TEST(SettingsFile, AFullDiskKeepsTheFileThatWasThere)
{
    TempDir dir;
    const SettingsFile before = twoPorts();
    QString error;
    ASSERT_TRUE(SettingsFile::save(dir.file("a.tvq"), before, error)) << error.toStdString();
    SettingsFile after = twoPorts();
    after.network.name = "Quay";
    {
        // The limit is scoped to this block, so it no longer applies when the old file is read
        // back.
        const FileSizeLimit limit(64); // room for less than the network record
        EXPECT_FALSE(SettingsFile::save(dir.file("a.tvq"), after, error));
    }
    EXPECT_TRUE(error.contains("a.tvq")) << error.toStdString();
    // The failed save leaves the earlier content intact.
    EXPECT_EQ(dir.read("a.tvq"), before.build()) << "the old file is kept whole";
}

TEST(SettingsFile, SetMacRetargetsEveryRecord)
{
    SettingsFile f = twoPorts();
    // setMac changes the MAC in all five records. The MAC is at byte 2 of each record, checked at
    // offsets 2, 83, 124, 165 and 181.
    f.setMac("02-CB-00-00-00-07");
    const QByteArray bytes = f.build();
    const QByteArray mac = hexBytes("02 cb 00 00 00 07");
    for (int offset : {2, 81 + 2, 122 + 2, 163 + 2, 179 + 2})
        EXPECT_EQ(bytes.mid(offset, 6), mac) << offset;
}
