#pragma once

#include <QString>

// The file name the configuration export proposes for a device:
// "<group>-<sub group>-<IP>-<label>.txt", the label with its first "<" and ">" as
// "(" and ")". Every piece comes from the operator or from the device, so any of
// them may hold a character no file name can: "/" would make a path (the file
// would land outside the data folder), and "\", ":", "*", "?", '"', "<", ">", "|"
// and control characters are refused on other systems the file may be copied to.
// Each becomes "_". A name too long for the file system is shortened before ".txt".
namespace ExportFileName {

constexpr int MaxBytes = 255; // a file name's limit on the usual Linux file systems

QString forDevice(const QString &group, const QString &subGroup, const QString &ip, const QString &displayName);

} // namespace ExportFileName
