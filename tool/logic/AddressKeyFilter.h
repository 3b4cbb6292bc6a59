#pragma once

#include <QString>

// Which typed characters the address cells and edit boxes take: digits, ".", backspace,
// "%" and "'". Keys that type nothing (arrows, Delete) and control characters are not
// filtered; a port box takes the same without ".".
class AddressKeyFilter {
public:
    static bool acceptsAddressKey(const QString &typed);
    static bool acceptsPortKey(const QString &typed);
};
