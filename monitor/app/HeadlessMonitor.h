#pragma once

#include <QString>

// Runs the monitor's engine with no window and no login until SIGINT or SIGTERM.
// Prints "datagrams received=N handled=N dropped=N" to standard error at exit.
int runHeadless(const QString &root);
