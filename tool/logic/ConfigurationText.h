#pragma once

#include "tool/protocol/SettingsFile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A device's configuration for people and scripts: a readable listing, and JSON with
// English field names and choices as their option texts (a choice byte outside its
// list stays a number).
class ConfigurationText {
public:
    static QString readable(const SettingsFile &configuration);
    static QJsonObject toJson(const SettingsFile &configuration);
    // toJson() as indented text for a terminal or a file: every control character is a
    // JSON escape, the C1 controls and the line and paragraph separators too (which JSON
    // itself would leave raw), so a device's escape sequences never reach a terminal.
    static QByteArray jsonText(const SettingsFile &configuration);
    // Reads the JSON form back; false with a message naming the bad field.
    static bool fromJson(const QByteArray &json, SettingsFile &into, QString &error);
};
