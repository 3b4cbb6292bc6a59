#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class IniFile;

// The [Alarm] section of Config.ini, read once at start-up. A value that is not
// valid is named in the problems and its default is used instead.
struct AlarmSettings {
    QStringList command;            // program and arguments; empty: no command
    int commandTimeoutSeconds = 10; // 1 to 3600
    int commandParallel = 2;        // 1 to 32 commands at once
    QUrl webhook;                   // http or https; empty: no webhook
    int webhookRetryMinutes = 60;   // 0 to 10080 (a week); 0: one attempt
    int downDelaySeconds = 0;       // 0 to 86400
    int repeatMinutes = 0;          // 0 (no reminders) to 10080
    int flapMinutes = 15;           // 0 (no flap suppression) to 1440
    int flapHighPercent = 30;       // 1 to 100
    int flapLowPercent = 15;        // 0 to flapHighPercent - 1

    static AlarmSettings read(const IniFile &ini, QStringList *problems);
    static AlarmSettings readFile(const QString &path, QStringList *problems);

    // One line that says what is on, for the system log. The webhook shows only its
    // scheme, host and port: its path or user part often holds a secret.
    QString summary() const;
    // scheme://host[:port] of a URL, without user, path or query.
    static QString safeUrlText(const QUrl &url);
};
