/*
 * Builds the local socket name from a user id and a display name, with the display reduced to
 * characters that can stand in a file name.
 */
#include "common/ToolServerName.h"

#include "common/ProgramStart.h"

#include <unistd.h>

namespace ToolServerName {

QString forSession(uint uid, const QString &display)
{
    // The name becomes a file name: every character outside [A-Za-z0-9.-] becomes "_".
    QString part = display.isEmpty() ? QStringLiteral("none") : display;
    // ":0" becomes "_0", "wayland-0" stays as it is, and an empty display becomes "none".
    for (QChar &c : part) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'-';
        if (!plain)
            c = u'_';
    }
    return QStringLiteral("TFormDetect-%1-%2").arg(uid).arg(part);
}

QString current() { return forSession(uint(::getuid()), ProgramStart::displayName()); }

} // namespace ToolServerName
