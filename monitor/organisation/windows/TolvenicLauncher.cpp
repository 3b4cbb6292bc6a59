/*
 * Brings the tool forward or starts it. launch first tries the tool's local server through
 * raiseRunning. Only when no connection is made within the timeout does it ask the Launcher to
 * start a program detached, with no arguments. That program is the one programPath picks.
 */
#include "monitor/organisation/windows/TolvenicLauncher.h"

#include "common/Launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace {
// Serves both as the file name looked for in the program folder and as the bare name returned when
// that file is not usable.
constexpr const char *programName = "tolvenic";
// A running tool answers at once; a longer wait would only hold the window.
constexpr int connectTimeoutMs = 300;
} // namespace

TolvenicLauncher::TolvenicLauncher(Launcher &launcher, QString programFolder, QString localServerName)
    : m_launcher(launcher), m_programFolder(std::move(programFolder)), m_serverName(std::move(localServerName))
{
}

TolvenicLauncher::Outcome TolvenicLauncher::launch()
{
    if (raiseRunning())
        return Outcome::Raised;
    // The Launcher's boolean result is mapped straight to Started or NotStarted.
    return m_launcher.startDetached(programPath(), {}) ? Outcome::Started : Outcome::NotStarted;
}

bool TolvenicLauncher::raiseRunning()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    // A refused or unanswered connection within 300 ms counts as no running tool, so launch goes
    // on to start one.
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    // Waits only while the disconnect is still in progress; an already closed socket needs no
    // wait.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectTimeoutMs);
    return true;
}

QString TolvenicLauncher::programPath() const
{
    if (!m_programFolder.isEmpty()) {
        const QFileInfo beside(QDir(m_programFolder).filePath(programName));
        // A file that exists but is not executable falls through to the bare name, left to PATH.
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return programName;
}
