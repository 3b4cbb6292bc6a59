#pragma once

#include <QByteArray>

// A record as the device answers it: the tool's letter in lower case ('N' -> 'n',
// 'O' -> 'o', 'U' -> 'u').
inline QByteArray answered(QByteArray record)
{
    record[1] = char(record[1] | 0x20);
    return record;
}
