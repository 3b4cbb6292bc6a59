#pragma once

#include "tool/logic/ToolNetworkOptions.h"

#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

// The configuration sub-commands of the tool's command line:
//   config get MAC [--out FILE] [--json] [--timeout S]
//   config put MAC FILE [--json] [--timeout S]
//   config show FILE [--json]
struct ConfigCommand {
    enum class Action { Get, Put, Show };

    Action action = Action::Get;
    QString mac;        // get, put: the device, as the tool writes it
    QString file;       // put, show: the settings file (or JSON with --json)
    QString out;        // get --out: the settings file to write
    bool json = false;
    int timeoutMs = 5000;

    // `arguments` after "config"; an error text when they are wrong.
    static std::optional<QString> parse(QStringList arguments, ConfigCommand &into);
    static QString helpText();

    // Exit codes as the rest of the command line: 0 done, 1 no (complete) answer in
    // time, 2 bad arguments or a bad file, 3 network error.
    int run(const ToolNetworkOptions &network, QTextStream &out, QTextStream &err) const;

private:
    int runGet(const ToolNetworkOptions &network, QTextStream &out, QTextStream &err) const;
    int runPut(const ToolNetworkOptions &network, QTextStream &err) const;
    int runShow(QTextStream &out, QTextStream &err) const;
};
