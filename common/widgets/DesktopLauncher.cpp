#include "common/widgets/DesktopLauncher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

bool DesktopLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool DesktopLauncher::openUrl(const QString &url)
{
    return QDesktopServices::openUrl(QUrl::fromUserInput(url));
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
    QStringList arguments = QProcess::splitCommand(terminal);
    const QString program = arguments.takeFirst();
    arguments << "-e" << "telnet" << address;
    return QProcess::startDetached(program, arguments);
}
