#pragma once

#include <QByteArray>
#include <QString>

// Test helpers: bytes written as hex text ("02 67 03"), and a readable dump for failures.
inline QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

inline std::string dump(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

inline QByteArray zeros(int n) { return QByteArray(n, '\0'); }
