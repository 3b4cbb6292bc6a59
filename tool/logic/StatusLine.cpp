/*
 * Redraws one status line in place with carriage returns, remembering the width last drawn so that
 * a later, shorter line, a wipe or a finish covers or ends exactly what is on screen.
 */
#include "tool/logic/StatusLine.h"

#include <QFile>

#include <unistd.h>

bool StatusLine::isTerminal(const QTextStream &stream)
{
    const auto *file = qobject_cast<const QFile *>(stream.device());
    // A stream over a string has no device, so it gives false.
    return file && file->handle() >= 0 && ::isatty(file->handle());
}

void StatusLine::draw(const QString &line)
{
    // Pad over what a longer previous line left behind.
    m_stream << "\r" << line.leftJustified(m_width);
    m_stream.flush();
    m_width = int(line.size());
    m_drawn = true;
}

void StatusLine::wipe()
{
    if (!m_drawn)
        return;
    m_stream << "\r" << QString(m_width, QLatin1Char(' ')) << "\r";
    m_stream.flush();
    m_width = 0;
    m_drawn = false;
}

void StatusLine::finish()
{
    if (!m_drawn)
        return;
    m_stream << "\n";
    m_stream.flush();
    m_width = 0;
    m_drawn = false;
}
