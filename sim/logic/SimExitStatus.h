#pragma once

#include "common/ExitStatus.h"

// The simulator's exit status. --help and the man page are both made from
// simExitStatuses below.
namespace SimExit {
constexpr int Stopped = 0;
constexpr int SocketUnavailable = 1;
constexpr int BadArguments = 2;
} // namespace SimExit

inline constexpr ExitStatus simExitStatuses[] = {
    {SimExit::Stopped, "stopped: the quit command, SIGINT, SIGTERM, SIGHUP or SIGQUIT"},
    {SimExit::SocketUnavailable, "a socket cannot be opened"},
    {SimExit::BadArguments, "bad arguments"},
};
