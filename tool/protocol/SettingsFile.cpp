/*
 * Reads, writes and checks settings files. build() and buildRecords() lay the records out in file
 * order, and read() parses them at fixed offsets and then places each port record by its own
 * index. load() adds a size-limited file read, while save() and canSave() share targetOf() to
 * decide whether a path is replaced whole, written through or refused.
 */
#include "tool/protocol/SettingsFile.h"

#include "common/TextFile.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/InputFile.h"
#include "tool/protocol/ToolProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ToolProtocol;

namespace {
// Puts each record at the port its index names, as the configure dialog's Import fills
// the row of each record's index: a file may hold them in any order. An index beyond the
// port count, or one port twice, leaves a port without its settings: refused.
template <typename Record>
bool placeByPortIndex(QList<Record> &records, int ports, const char *kind, QString &error)
{
    // placed starts with one default record per port. read() hands in exactly `ports` records, so
    // a run with no index out of range and no port named twice fills each slot once. Example: 2
    // ports with indices 1 and 0 give placed[0] from the second record and placed[1] from the
    // first.
    QList<Record> placed(ports);
    QList<bool> taken(ports, false);
    for (int position = 0; position < records.size(); ++position) {
        const int port = records[position].portIndex;
        if (port >= ports) {
            error = QStringLiteral("The settings file's %1 record number %2 is for port %3, but the file has %4 ports.")
                        .arg(QLatin1String(kind))
                        .arg(position + 1)
                        .arg(port + 1)
                        .arg(ports);
            return false;
        }
        if (taken[port]) {
            error = QStringLiteral("The settings file holds two %1 records for port %2.").arg(QLatin1String(kind)).arg(port + 1);
            return false;
        }
        taken[port] = true;
        placed[port] = records[position];
    }
    // A refusal returns before this line, so the caller's records then stay in file order.
    records = placed;
    return true;
}
enum class Target { File, Stream, Refused };

// What a save to `path` writes to: a regular file (or a new one) is replaced whole, a
// FIFO or a character device is written through.
Target targetOf(const QString &path, QString &error)
{
    // stat() follows symbolic links, so a link to a regular file is replaced as a file.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        if (S_ISREG(status.st_mode))
            return Target::File;
        if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))
            return Target::Stream;
        error = QStringLiteral("Cannot create file \"%1\". It is not a file.").arg(path);
        return Target::Refused;
    }
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.exists()) {
        error = QStringLiteral("Cannot create file \"%1\". The folder \"%2\" does not exist.")
                    .arg(path, QDir::toNativeSeparators(folder.path()));
        return Target::Refused;
    }
    return Target::File;
}

bool writeThrough(const QString &path, const QByteArray &bytes, QString &error)
{
    // There is no O_CREAT, so only an existing path opens, such as the FIFO or device that
    // targetOf() found.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (fd >= 0 && left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        // A write interrupted by a signal is retried, and a short write carries on with the bytes
        // left.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
    // errno is taken before close(), so the message reports the failure of open() or write()
    // rather than of close().
    const int reason = errno;
    if (fd >= 0)
        ::close(fd);
    if (fd >= 0 && left == 0)
        return true;
    error = QStringLiteral("Cannot write \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(reason)));
    return false;
}
} // namespace

QByteArray SettingsFile::build() const
{
    return buildRecords().join();
}

QByteArrayList SettingsFile::buildRecords() const
{
    // Copies are changed, never the held records. The letter, the MAC and the port index are
    // forced so that each record matches its place in the file.
    NetworkRecord n = network;
    n.letter = NetworkWrite;
    QByteArrayList out{n.build()};
    for (int port = 0; port < network.portCount; ++port) {
        // A missing port is written from a default record. Example: a port count of 2 gives 5
        // records and 81 + 57 x 2 = 195 bytes.
        PortOperationRecord r = port < operations.size() ? operations[port] : PortOperationRecord{};
        r.letter = OperationWrite;
        r.macText = network.macText;
        r.portIndex = port;
        out << r.build();
    }
    for (int port = 0; port < network.portCount; ++port) {
        PortSerialRecord r = port < serials.size() ? serials[port] : PortSerialRecord{};
        r.letter = SerialWrite;
        r.macText = network.macText;
        r.portIndex = port;
        out << r.build();
    }
    return out;
}

bool SettingsFile::read(const QByteArray &bytes, SettingsFile &into, QString &error)
{
    // into is reset first, so a refusal never leaves values from an earlier file.
    into = SettingsFile{};
    const auto network = NetworkRecord::read(bytes);
    if (!network) {
        error = QStringLiteral("The settings file is too short: %1 bytes, a network record alone needs %2.")
                    .arg(bytes.size())
                    .arg(NetworkRecordLength);
        return false;
    }
    const int ports = network->portCount;
    // This is checked before any port record is read, so each mid() below gets its full record
    // length.
    if (bytes.size() < sizeFor(ports)) {
        error = QStringLiteral("The settings file is too short: %1 bytes, its %2 ports need %3.")
                    .arg(bytes.size())
                    .arg(ports)
                    .arg(sizeFor(ports));
        return false;
    }
    into.network = *network;
    try {
        for (int port = 0; port < ports; ++port) {
            // The record is appended before it is read, so one whose choice byte throws stays in
            // the list with the fields read up to then.
            into.operations.append(PortOperationRecord{});
            PortOperationRecord::read(
                bytes.mid(NetworkRecordLength + PortOperationRecordLength * port, PortOperationRecordLength),
                into.operations.last());
        }
        // Operation p starts at 81 + 41 x p, and the serials follow all the operations. Example: 2
        // ports put the operations at 81 and 122 and the serials at 163 and 179, ending at byte
        // 195.
        const int serialStart = NetworkRecordLength + PortOperationRecordLength * ports;
        for (int port = 0; port < ports; ++port) {
            into.serials.append(PortSerialRecord{});
            PortSerialRecord::read(bytes.mid(serialStart + PortSerialRecordLength * port, PortSerialRecordLength),
                                   into.serials.last());
        }
    } catch (const CodecError &e) {
        error = e.text();
        return false;
    }
    // Serials are placed only when the operations were placed without a refusal.
    return placeByPortIndex(into.operations, ports, "operation", error)
           && placeByPortIndex(into.serials, ports, "serial", error);
}

bool SettingsFile::load(const QString &path, SettingsFile &into, QString &error)
{
    into = SettingsFile{};
    QByteArray bytes;
    // On Failed, error keeps whatever InputFile::read left in it; it is not rewritten here.
    switch (InputFile::read(path, MaxSize, bytes, error)) {
    case InputFile::Result::Complete:
        return read(bytes, into, error);
    case InputFile::Result::TooLarge:
        error = QStringLiteral("\"%1\" is larger than %2 bytes, the size of a settings file of a device with 255 ports: "
                               "it is not a settings file.")
                    .arg(InputFile::displayName(path))
                    .arg(MaxSize);
        return false;
    case InputFile::Result::Failed:
        return false;
    }
    // Reached only for a result outside the enum.
    return false;
}

bool SettingsFile::save(const QString &path, const SettingsFile &content, QString &error)
{
    QByteArray bytes;
    // The bytes are built first, so a field that is not a number stops the save before the path is
    // examined or touched.
    try {
        bytes = content.build();
    } catch (const CodecError &e) {
        error = e.text();
        return false;
    }
    switch (targetOf(path, error)) {
    case Target::Refused:
        return false;
    case Target::Stream:
        return writeThrough(path, bytes, error);
    case Target::File:
        break;
    }
    // Written whole or not at all: a full disk keeps whatever file was there before.
    QString reason;
    if (!TextFile::writeBytesAtomic(path, bytes, &reason)) {
        error = QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
        return false;
    }
    return true;
}

bool SettingsFile::canSave(const QString &path, QString &error)
{
    // Nothing is opened or created here, so the answer can differ from what the path is when
    // save() runs.
    return targetOf(path, error) != Target::Refused;
}

void SettingsFile::setMac(const QString &macText)
{
    network.macText = macText;
    for (auto &r : operations)
        r.macText = macText;
    for (auto &r : serials)
        r.macText = macText;
}
