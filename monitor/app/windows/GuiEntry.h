#pragma once

#include "monitor/ops/HttpSettings.h"

#include <QString>

#include <optional>

class QApplication;

// The monitor with windows: the login dialog, then the main window (which starts
// the engine) and the hidden device configuration window, until the main window
// closes (status 0, or 3 when a file could not be saved at the end). A login that does
// not succeed ends at once (status 0), with nothing created or logged.
// Its HTTP endpoint follows `http` when given, else [Http] of Config.ini.
int runWithWindows(QApplication &app, const QString &root, const std::optional<HttpSettings> &http = std::nullopt);
