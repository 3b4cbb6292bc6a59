#pragma once

#include "monitor/ops/HttpSettings.h"

#include <QString>

#include <optional>

// Runs the monitor's engine with no window and no login until SIGINT, SIGTERM,
// SIGHUP or SIGQUIT (status 0, or 3 when a file could not be saved at the end), or until
// its UDP port cannot be opened (status 2).
// Its HTTP endpoint follows `http` when given, else [Http] of Config.ini.
// Prints "datagrams received=N handled=N dropped=N" to standard error at exit.
int runHeadless(const QString &root, const std::optional<HttpSettings> &http = std::nullopt);
