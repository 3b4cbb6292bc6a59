#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz targets: the bytes as a QByteArray, a Qt application for the
// targets that need an event loop's objects, and a check that stops the run the way
// a crash would, so the fuzzer keeps the input.
namespace fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A template for a scratch folder in memory where it can be: targets that write files
// (with a sync to disk each) would otherwise spend most of their time waiting.
inline QString scratchTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QStringLiteral("/dev/shm/corvanel-fuzz-XXXXXX");
    return QDir::temp().filePath(QStringLiteral("corvanel-fuzz-XXXXXX"));
}

inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Splits the input into datagrams: each is a 16-bit little-endian length and that
// many bytes (fewer when the input ends first).
inline QList<QByteArray> datagrams(const QByteArray &input)
{
    QList<QByteArray> out;
    qsizetype at = 0;
    while (at + 2 <= input.size()) {
        const qsizetype length = quint8(input[at]) | (qsizetype(quint8(input[at + 1])) << 8);
        out.append(input.mid(at + 2, length));
        at += 2 + length;
    }
    return out;
}

} // namespace fuzz

#define FUZZ_CHECK(condition)                                                                            \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);          \
            std::abort();                                                                                \
        }                                                                                                \
    } while (0)
