#pragma once

#include "common/ExitStatus.h"

#include <QStringList>

// The monitor's exit status. --help and the man page are both made from
// monitorExitStatuses below.
enum MonitorExitCode {
    ExitOk = 0,
    // The root folder cannot be created or written, or another monitor is using it.
    ExitRootUnusable = 1,
    // Bad arguments, no display for the windows, or (headless) the UDP port cannot be opened.
    ExitUsage = 2,
    ExitNoDisplay = 2,
    ExitPortUnavailable = 2,
    // The monitor stopped, but a file it had to save at the end could not be written.
    ExitFilesNotSaved = 3,
};

inline constexpr ExitStatus monitorExitStatuses[] = {
    {ExitOk, "ended normally: the window was closed, or SIGINT, SIGTERM, SIGHUP or SIGQUIT stopped the monitor with "
             "every file saved"},
    {ExitRootUnusable, "the root folder cannot be created or written, or another monitor is using it"},
    {ExitUsage, "bad arguments, no display for the windows, or (headless) the UDP port cannot be opened"},
    {ExitFilesNotSaved, "stopped, but the device tree, the device table, the device detail file or the settings could "
                        "not be saved (a full disk, say): standard error and the system log name the files; their "
                        "previous versions are kept"},
};

// The status of a monitor that has stopped: what its event loop ended with, unless it
// ended normally but without saving some of its files.
inline int exitStatusAfterStop(int status, const QStringList &unsavedFiles)
{
    return status == ExitOk && !unsavedFiles.isEmpty() ? ExitFilesNotSaved : status;
}
