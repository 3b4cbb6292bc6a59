#pragma once

#include "common/ExitStatus.h"

// The tool's exit status. --help and the man page are both made from
// toolExitStatuses below.
namespace ToolExit {
constexpr int Ok = 0;
constexpr int NothingFound = 1; // no device answered, or no complete answer in time
constexpr int UpgradeFailed = 1;
constexpr int BadArguments = 2; // also a file that cannot be read, and no display
constexpr int NetworkError = 3;
} // namespace ToolExit

inline constexpr ExitStatus toolExitStatuses[] = {
    {ToolExit::Ok, "done"},
    {ToolExit::NothingFound, "no device answered (search), the device did not answer or confirm in time or sent a "
                             "record the tool cannot read (config get, config put), or the firmware upgrade failed "
                             "(upgrade)"},
    {ToolExit::BadArguments, "bad arguments, a file that cannot be read, is too large or is not a settings file, a "
                             "field that does not fit (set, config put), or (for the main window) no display"},
    {ToolExit::NetworkError, "network error: the tool's UDP port cannot be used (another program holds it) or a "
                             "message cannot be sent"},
};
