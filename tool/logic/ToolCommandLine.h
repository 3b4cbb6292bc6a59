#pragma once

#include "tool/logic/AddressRange.h"
#include "tool/logic/ConfigCommand.h"
#include "tool/logic/FleetCommand.h"
#include "tool/logic/ToolExitStatus.h"
#include "tool/logic/ToolNetworkOptions.h"
#include "tool/protocol/SetAddressMessage.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

// The tool without a window:
//   tolvenic search [--ip ADDR] [--timeout S]
//   tolvenic search --range CIDR|FIRST-LAST [--hosts FILE] [--rate N] [--force] [--timeout S]
//   tolvenic set MAC --ip A --mask M --gateway G --corvanel C --name N
//   tolvenic config get|put|show ... (ConfigCommand)
//   tolvenic upgrade MAC FILE [--block-timeout S] [--complete-timeout S]
//   tolvenic upgrade --devices FILE FIRMWARE, config put --devices FILE SETTINGS (FleetCommand)
// plus --broadcast, --bind and --port for every form, --help and --version.
class ToolCommandLine {
public:
    enum class Kind { Window, Search, Set, Config, Upgrade, Fleet, Help, Version, Invalid };

    // Exit codes (ToolExitStatus.h lists what each means).
    static constexpr int Ok = ToolExit::Ok;
    static constexpr int NothingFound = ToolExit::NothingFound;
    static constexpr int UpgradeFailed = ToolExit::UpgradeFailed;
    static constexpr int BadArguments = ToolExit::BadArguments;
    static constexpr int NetworkError = ToolExit::NetworkError;

    struct Command {
        Kind kind = Kind::Window;
        ToolNetworkOptions network;
        std::optional<QHostAddress> searchAddress; // search --ip
        int timeoutMs = 10000;                     // search --timeout, in seconds on the command line
        QList<AddressRange> sweep;                 // search --range and --hosts: unicast to each
        double sweepRate = 200;                    // search --rate: requests a second
        FleetCommand fleet;                        // upgrade --devices, config put --devices
        SetAddressMessage setAddress;              // set
        ConfigCommand config;                      // config
        QString upgradeMac;                        // upgrade: the device, as the tool writes MACs
        QString upgradeFile;                       // upgrade: the firmware file
        int blockWaitMs = 4000;                    // upgrade --block-timeout
        int completionWaitMs = 41000;              // upgrade --complete-timeout
        QString error;                             // Invalid: what is wrong
    };

    // `arguments` without the program name.
    static Command parse(QStringList arguments);
    // A time-out option's value: seconds above 0 and up to an hour, as whole milliseconds
    // (at least 1); nothing for anything else, "nan" and "inf" included.
    static std::optional<int> secondsToMs(const QString &text);
    static QString helpText();
    static QString versionText();
    // The default wait after the last request of a sweep.
    static constexpr int SweepTimeoutMs = 2000;

    // Runs a Search, Set, Help, Version or Invalid command; a search runs the event loop until
    // its timeout. Device lines go to `out`, messages to `err`.
    static int run(const Command &command, QTextStream &out, QTextStream &err);

    static int runSearch(const Command &command, QTextStream &out, QTextStream &err);
    static int runSet(const Command &command, QTextStream &err);
    // Progress goes to `err`: a bar when it is a terminal, a line per 10 % otherwise.
    static int runUpgrade(const Command &command, QTextStream &out, QTextStream &err);
};
