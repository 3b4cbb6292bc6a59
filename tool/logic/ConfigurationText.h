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
    // Reads the JSON form back; false with a message naming the bad field.
    static bool fromJson(const QByteArray &json, SettingsFile &into, QString &error);
};
