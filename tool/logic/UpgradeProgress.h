#pragma once

#include "tool/logic/StatusLine.h"

#include <QString>
#include <QTextStream>

// How `tolvenic upgrade` shows its progress on standard error: on a terminal one line
// that is redrawn (a bar, the share and the bytes), elsewhere (a log, a pipe) one line
// each time another tenth of the file is acknowledged.
class UpgradeProgress {
public:
    UpgradeProgress(QTextStream &stream, bool terminal)
        : m_stream(stream)
        , m_line(stream)
        , m_terminal(terminal)
    {
    }

    void acknowledged(qint64 bytes, qint64 fileSize);
    void waitingForCompletion(int seconds);
    // Ends a redrawn line so the result starts on its own.
    void done();

private:
    QTextStream &m_stream;
    StatusLine m_line;
    bool m_terminal;
    int m_lastTenth = 0;
};
