#pragma once

#include <QString>
#include <QStringList>

// Starting other programs and opening things with the desktop's handlers.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts a program detached; false when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
    // Opens a URL (a device's web page) with the desktop's browser. When it cannot,
    // false, and `reason` says why in words for the operator.
    virtual bool openUrl(const QString &url, QString &reason) = 0;
    // Opens a document (a manual, an exported file) with its registered application.
    virtual bool openDocument(const QString &path) = 0;
    // Opens a telnet session to the address in a terminal emulator. The address is
    // given to telnet after "--", so it is never read as an option.
    virtual bool openTelnet(const QString &address) = 0;
};
