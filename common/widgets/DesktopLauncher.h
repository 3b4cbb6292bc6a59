#pragma once

#include "common/Launcher.h"

// Starts programs detached and opens URLs and documents with the desktop's handlers.
// Telnet runs in a terminal emulator: "x-terminal-emulator -e telnet ADDR" unless the
// environment variable CORVANEL_TERMINAL names another terminal command. URLs open
// through the desktop's handler for web pages (xdg-open).
class DesktopLauncher final : public Launcher {
public:
    bool startDetached(const QString &program, const QStringList &arguments) override;
    bool openUrl(const QString &url, QString &reason) override;
    bool openDocument(const QString &path) override;
    bool openTelnet(const QString &address) override;
};
