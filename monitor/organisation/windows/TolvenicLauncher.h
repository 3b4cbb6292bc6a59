#pragma once

#include <QString>

class Launcher;

// Brings the configuration tool forward or starts it. A running tool listens on
// a local server named after its main window class, its user and its display
// (ToolServerName); connecting to it is the request to come to the front. Without one, the tool is started from beside our
// own executable when it is there, else by name from PATH.
class TolvenicLauncher {
public:
    TolvenicLauncher(Launcher &launcher, QString programFolder, QString localServerName);

    enum class Outcome { Raised, Started, NotStarted };
    Outcome launch();

    // The program to start: the tool beside us when it exists, else its bare name.
    QString programPath() const;

private:
    bool raiseRunning();

    Launcher &m_launcher;
    QString m_programFolder;
    QString m_serverName;
};
