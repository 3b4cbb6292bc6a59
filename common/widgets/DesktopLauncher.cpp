/*
 * Carries out Launcher requests on the desktop. Programs start detached through QProcess, and URLs
 * and documents open through QDesktopServices. Telnet runs inside a terminal command taken from
 * the environment or a default.
 */
#include "common/widgets/DesktopLauncher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

bool DesktopLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool DesktopLauncher::openUrl(const QString &url, QString &reason)
{
    // StrictMode refuses malformed addresses, and an address without a scheme is refused before
    // the desktop is asked.
    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || target.scheme().isEmpty()) {
        reason = QStringLiteral("<%1> is not a valid web address.").arg(url);
        return false;
    }
    if (QDesktopServices::openUrl(target))
        return true;
    // The desktop says no more than "false"; what is missing is what the operator can fix.
    reason = QStandardPaths::findExecutable("xdg-open").isEmpty()
        ? QStringLiteral("No program to open web pages was found: xdg-open is not installed.")
        : QStringLiteral("xdg-open could not start a web browser for %1.").arg(target.toString());
    return false;
}

bool DesktopLauncher::openDocument(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopLauncher::openTelnet(const QString &address)
{
    QString terminal = qEnvironmentVariable("CORVANEL_TERMINAL");
    if (terminal.isEmpty())
        terminal = "x-terminal-emulator";
    // The variable may carry its own arguments: "xterm -fa Mono" starts xterm with -fa Mono, and
    // "-e telnet -- ADDR" is added after them.
    QStringList arguments = QProcess::splitCommand(terminal);
    const QString program = arguments.takeFirst();
    // "--" ends telnet's options: whatever the address is, it is the host.
    arguments << "-e" << "telnet" << "--" << address;
    return QProcess::startDetached(program, arguments);
}
