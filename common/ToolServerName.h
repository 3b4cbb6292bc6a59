#pragma once

#include <QString>

// The local socket a running Tolvenic listens on; the monitor's "Tolvenic" button
// connects to it to bring that tool to the front. Both programs compute the name
// here. It is per user and per display ("TFormDetect-1000-_0" for user 1000 on
// display :0), so a tool of another user, or on another display, is never raised
// in place of starting one where the operator is.
namespace ToolServerName {
// For the user and display this process runs for.
QString current();
// For a given user id and display name (":0", "wayland-0", "" for none).
QString forSession(uint uid, const QString &display);
} // namespace ToolServerName
