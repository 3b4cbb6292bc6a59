#pragma once

#include "common/Launcher.h"

#include <QStringList>

// Records every launch as one text: "start:<program> <args>", "url:<url>",
// "document:<path>", "telnet:<address>". Each call succeeds unless `fail` is set.
class RecordingLauncher final : public Launcher {
public:
    QStringList launched;
    bool fail = false;

    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        launched << "start:" + (QStringList{program} + arguments).join(' ');
        return !fail;
    }
    bool openUrl(const QString &url) override { launched << "url:" + url; return !fail; }
    bool openDocument(const QString &path) override { launched << "document:" + path; return !fail; }
    bool openTelnet(const QString &address) override { launched << "telnet:" + address; return !fail; }
};
