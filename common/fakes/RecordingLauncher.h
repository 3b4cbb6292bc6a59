#pragma once

#include "common/Launcher.h"

#include <QStringList>

// Records every launch as one text: "start:<program> <args>", "url:<url>",
// "document:<path>", "telnet:<address>". Each call succeeds unless `fail` is set;
// a URL that fails gives `failReason`.
class RecordingLauncher final : public Launcher {
public:
    QStringList launched;
    bool fail = false;
    QString failReason = "no web browser in this test";

    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        launched << "start:" + (QStringList{program} + arguments).join(' ');
        return !fail;
    }
    bool openUrl(const QString &url, QString &reason) override
    {
        launched << "url:" + url;
        if (fail)
            reason = failReason;
        return !fail;
    }
    bool openDocument(const QString &path) override { launched << "document:" + path; return !fail; }
    bool openTelnet(const QString &address) override { launched << "telnet:" + address; return !fail; }
};
