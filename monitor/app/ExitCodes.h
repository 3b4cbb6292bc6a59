#pragma once

// The monitor's exit status, as --help and the README list them.
enum MonitorExitCode {
    ExitOk = 0,
    // The root folder cannot be created, or another monitor is using it.
    ExitRootUnusable = 1,
    // Bad arguments, no display for the windows, or (headless) the UDP port cannot be opened.
    ExitUsage = 2,
    ExitNoDisplay = 2,
    ExitPortUnavailable = 2,
};
