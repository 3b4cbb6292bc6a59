#pragma once

#include "tool/protocol/NetworkRecord.h"
#include "tool/protocol/PortOperationRecord.h"
#include "tool/protocol/PortSerialRecord.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

// A device's whole configuration as a settings file (*.tvq) holds it: one network record
// 'N', then one port operation record 'O' per port, then one port serial record 'U' per
// port, with nothing between them: 81 + 57 x N bytes, N being the port count of the
// network record.
struct SettingsFile {
    NetworkRecord network;
    QList<PortOperationRecord> operations;
    QList<PortSerialRecord> serials;

    static constexpr int sizeFor(int portCount) { return 81 + 57 * portCount; }
    // The largest settings file: a device with 255 ports.
    static constexpr int MaxSize = 81 + 57 * 255;

    // The file's bytes: the network record, then operations and serials for ports 0 to
    // port count - 1 (missing ones are written as empty ports), every record with the
    // letters 'N', 'O', 'U' and the MAC address of the network record. Throws CodecError
    // "'x' is not a valid integer value" on a field that is not a number.
    QByteArray build() const;
    // The same records one by one, in file order (as Apply sends them).
    QByteArrayList buildRecords() const;

    // Reads a file's bytes. A file shorter than its layout is refused (false, nothing
    // read, `error` says so). A choice byte beyond its option list stops the read with
    // "List index out of bounds (n)": false, and the records read up to there are kept
    // in file order (the one that failed filled up to the field before the bad byte).
    // The port index inside each record decides its port: once read, operations[i] and
    // serials[i] are port i's, whatever order the file holds them in; an index beyond
    // the port count or a port named twice is refused (false, the records kept in file
    // order). Bytes after the layout are ignored; STX, letters, MAC addresses and ETX
    // are not examined.
    static bool read(const QByteArray &bytes, SettingsFile &into, QString &error);

    // The same, from a file ("-": standard input) and to a file (written whole, or not at
    // all). A file larger than MaxSize is refused, and no more than MaxSize + 1 bytes
    // of it are read (/dev/zero, or a pipe that never ends, included).
    static bool load(const QString &path, SettingsFile &into, QString &error);
    // A regular file is replaced whole (written beside it, then renamed over it); a FIFO
    // or a character device (a terminal, /dev/null) is written through and stays what it
    // is. A missing folder is not created, and anything else (a folder, a socket) is
    // refused.
    static bool save(const QString &path, const SettingsFile &file, QString &error);
    // Whether save() could write `path`, as far as can be told before writing (false, with
    // the reason, for a missing folder or a path that is neither a file, a FIFO nor a
    // character device).
    static bool canSave(const QString &path, QString &error);

    // Every record takes this MAC address (the device the configuration goes to).
    void setMac(const QString &macText);
};
