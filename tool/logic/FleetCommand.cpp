/*
 * Carries out the fleet forms of upgrade and config put. parse() turns the arguments into a
 * FleetCommand. run() reads the device list and the payload, opens one socket, finds addresses for
 * devices listed by MAC alone, and hands the devices to a FleetRollout that makes one job per
 * device through a factory. Firmware jobs share one FirmwareAnswerRouter on the socket, and
 * settings jobs take the socket directly. run() waits in a local event loop until the roll-out
 * finishes or a stop signal ends it, then prints the report and returns the roll-out's exit
 * status.
 */
#include "tool/logic/FleetCommand.h"

#include "common/StopSignals.h"
#include "tool/logic/CommandArguments.h"
#include "tool/logic/CommandDeadline.h"
#include "tool/logic/ConfigFleetJob.h"
#include "tool/logic/ConfigurationText.h"
#include "tool/logic/DeviceSearch.h"
#include "tool/logic/FirmwareAnswerRouter.h"
#include "tool/logic/FirmwareFleetJob.h"
#include "tool/logic/FleetDeviceList.h"
#include "tool/logic/FleetRollout.h"
#include "tool/logic/StatusLine.h"
#include "tool/logic/ToolCommandLine.h"
#include "tool/logic/ToolExitStatus.h"
#include "tool/logic/ToolSocket.h"
#include "common/Ipv4Address.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/InputFile.h"

#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <unistd.h>

namespace {
// A settings file starts with STX; its JSON form with "{" (after blanks).
bool looksLikeJson(const QByteArray &bytes)
{
    // Only the first 64 bytes are trimmed and looked at, so a large file is never scanned whole to
    // tell the two forms apart.
    const QByteArray start = bytes.left(64).trimmed();
    return start.startsWith('{');
}

bool readSettings(const QString &path, SettingsFile &into, QString &error)
{
    // The JSON form of the largest device is some 150 kB.
    constexpr qint64 MaxJsonSize = 4 * 1024 * 1024;
    QByteArray bytes;
    switch (InputFile::read(path, MaxJsonSize, bytes, error)) {
    case InputFile::Result::Complete:
        break;
    case InputFile::Result::TooLarge:
        error = QStringLiteral("larger than %1 bytes: neither a settings file nor its JSON form").arg(MaxJsonSize);
        return false;
    case InputFile::Result::Failed:
        return false;
    }
    if (looksLikeJson(bytes))
        return ConfigurationText::fromJson(bytes, into, error);
    if (bytes.size() > SettingsFile::MaxSize) {
        error = QStringLiteral("larger than %1 bytes: not a settings file").arg(SettingsFile::MaxSize);
        return false;
    }
    if (!SettingsFile::read(bytes, into, error))
        return false;
    // CodecError carries the text of the field that failed; it becomes the reason the command
    // stops before sending.
    try {
        into.buildRecords(); // a field that cannot be written sends nothing to anybody
    } catch (const CodecError &e) {
        error = e.text();
        return false;
    }
    return true;
}

bool readFirmware(const QString &path, QByteArray &into, QString &error)
{
    // The image is read whole into one buffer that every job is handed.
    switch (InputFile::read(path, FirmwareTransfer::MaxStreamedImage, into, error)) {
    case InputFile::Result::Complete:
        return true;
    case InputFile::Result::TooLarge:
        error = QStringLiteral("The firmware image is larger than %1 bytes (16 MiB)").arg(FirmwareTransfer::MaxStreamedImage);
        return false;
    case InputFile::Result::Failed:
        return false;
    }
    // Reached only for a value outside the three results.
    return false;
}

// Devices listed by MAC alone are looked for with one broadcast search; each takes the
// address it announces. Ends as soon as every one is found, or at the deadline.
void findAddresses(ToolSocket &socket, QList<FleetDevice> &devices, int timeoutMs, QTextStream &err)
{
    // Maps each MAC text without an address to its index in the list, so a found device is updated
    // in place.
    QHash<QString, int> missing;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices[i].address.isNull())
            missing.insert(devices[i].mac, i);
    }
    if (missing.isEmpty())
        return;
    DeviceSearch search(socket);
    QEventLoop loop;
    // The lambda captures the locals by reference; they all outlive the loop's run within this
    // function.
    QObject::connect(&search, &DeviceSearch::deviceFound, &loop, [&](const DeviceAnnouncement &found) {
        const auto it = missing.constFind(found.macText);
        if (it == missing.constEnd())
            return;
        const auto plain = Ipv4Address::plain(found.ip);
        if (!plain || *plain == QLatin1String("0.0.0.0"))
            return;
        devices[*it].address = QHostAddress(*plain);
        missing.erase(it);
        if (missing.isEmpty())
            loop.quit();
    });
    const CommandDeadline deadline(timeoutMs);
    // A failed search is reported but not fatal: devices without an address stay as they are and
    // run() goes on.
    if (!search.start()) {
        err << "tolvenic: the search for devices listed without an address failed: " << socket.errorString() << "\n";
        return;
    }
    deadline.wait(loop);
    // Example: 3 devices listed by MAC alone and 1 found gives "2 of the listed devices did not
    // answer the search".
    if (!missing.isEmpty())
        err << "tolvenic: " << missing.size() << " of the listed devices did not answer the search\n";
}

QString progressText(const FleetRollout &rollout)
{
    // Example: "batch 2 of 4: 3 running, 5 succeeded, 0 failed, 12 waiting".
    return QStringLiteral("batch %1 of %2: %3 running, %4 succeeded, %5 failed, %6 waiting")
        .arg(rollout.currentBatch())
        .arg(rollout.batchCount())
        .arg(rollout.count(FleetRollout::State::Running))
        .arg(rollout.count(FleetRollout::State::Succeeded))
        .arg(rollout.count(FleetRollout::State::Failed))
        .arg(rollout.count(FleetRollout::State::Waiting));
}
} // namespace

bool FleetCommand::wanted(const QStringList &arguments)
{
    // Stops at "--", after which words are operands, so a file named "--devices" placed after it
    // does not make this a fleet command.
    for (const QString &word : arguments) {
        if (word == QLatin1String("--"))
            return false;
        if (word == QLatin1String("--devices") || word.startsWith(QLatin1String("--devices=")))
            return true;
    }
    return false;
}

std::optional<QString> FleetCommand::parse(Work work, const QStringList &arguments, FleetCommand &into)
{
    const QString what = work == Work::Upgrade ? QStringLiteral("upgrade --devices")
                                               : QStringLiteral("config put --devices");
    // The timeout options depend on the work: block and completion waits for an upgrade, one
    // timeout for config put.
    QStringList withValue{"--devices", "--batches", "--parallel", "--max-fail-percent", "--search-timeout"};
    if (work == Work::Upgrade)
        withValue << "--block-timeout" << "--complete-timeout";
    else
        withValue << "--timeout";
    CommandArguments a;
    if (const auto error = CommandArguments::split(arguments, withValue, {"--json", "--csv"}, a))
        return QStringLiteral("%1 for %2").arg(*error, what);
    // Filled in a local copy and assigned to `into` only at the end, so a failed parse leaves
    // `into` unchanged.
    FleetCommand c;
    c.work = work;
    c.devicesFile = a.values.value("--devices");
    if (c.devicesFile.isEmpty())
        return QStringLiteral("--devices needs the file that lists the devices");
    const QString payload = work == Work::Upgrade ? QStringLiteral("the firmware file") : QStringLiteral("the settings file");
    if (a.operands.isEmpty())
        return QStringLiteral("%1 needs %2").arg(what, payload);
    if (a.operands.size() > 1)
        return QStringLiteral("unexpected argument '%1' for %2 (the devices come from the --devices file)")
            .arg(a.operands[1], what);
    c.payloadFile = a.operands[0];
    // Without --batches the plan keeps its default.
    if (a.values.contains("--batches")) {
        QString error;
        const auto plan = BatchPlan::parse(a.values["--batches"], &error);
        if (!plan)
            return error;
        c.plan = *plan;
    }
    // Example: "--parallel 0" or "--parallel x" fails naming the bounds 1 to MaxParallel; an
    // absent option leaves the default.
    const auto wholeNumber = [&](const char *name, int low, int high, int &value) -> std::optional<QString> {
        if (!a.values.contains(name))
            return std::nullopt;
        bool ok = false;
        const int number = a.values[name].toInt(&ok);
        if (!ok || number < low || number > high)
            return QStringLiteral("%1: '%2' is not a whole number from %3 to %4").arg(name, a.values[name]).arg(low).arg(high);
        value = number;
        return std::nullopt;
    };
    if (auto error = wholeNumber("--parallel", 1, MaxParallel, c.parallel))
        return error;
    if (auto error = wholeNumber("--max-fail-percent", 0, 100, c.maxFailPercent))
        return error;
    // The list covers the second-valued options of both works; only those present are converted to
    // milliseconds.
    for (const auto &[name, target] : {std::pair{"--block-timeout", &c.blockWaitMs},
                                       std::pair{"--complete-timeout", &c.completionWaitMs},
                                       std::pair{"--timeout", &c.timeoutMs},
                                       std::pair{"--search-timeout", &c.searchTimeoutMs}}) {
        if (!a.values.contains(name))
            continue;
        const auto ms = ToolCommandLine::secondsToMs(a.values[name]);
        if (!ms)
            return QStringLiteral("%1: '%2' is not a number of seconds (up to 3600)").arg(name, a.values[name]);
        *target = *ms;
    }
    // Checked before either is applied, so the two never combine.
    if (a.flags.contains("--json") && a.flags.contains("--csv"))
        return QStringLiteral("--json and --csv: choose one report");
    if (a.flags.contains("--json"))
        c.format = FleetReport::Format::Json;
    else if (a.flags.contains("--csv"))
        c.format = FleetReport::Format::Csv;
    into = c;
    return std::nullopt;
}

QString FleetCommand::helpText()
{
    return QStringLiteral(
        "  upgrade --devices FILE FIRMWARE [fleet options] [--block-timeout S] [--complete-timeout S]\n"
        "  config put --devices FILE SETTINGS [fleet options] [--timeout S]\n"
        "      The same for many devices, in batches. FILE lists the devices: a MAC address\n"
        "      a line, optionally followed by its IP address, or the lines that search\n"
        "      prints; devices listed without an address are searched for first (by\n"
        "      broadcast, --search-timeout S, default 3). Messages go to each device's\n"
        "      address alone and its answers are told apart by the address they come\n"
        "      from. SETTINGS is a settings file or its JSON form (told apart by content).\n"
        "      --batches LIST          batch sizes, numbers or shares (default 1,5,25%): the\n"
        "                              first batch alone (the canary), then the next; the\n"
        "                              last size repeats and the last batch takes the rest\n"
        "      --parallel N            devices at once within a batch (default 8)\n"
        "      --max-fail-percent P    when more than P % of a batch fail, no new device\n"
        "                              starts (default 0: the first failure stops)\n"
        "      --json, --csv           the report as JSON or CSV instead of a table\n"
        "      Each device ends succeeded, failed (with the reason), not started or stopped.\n"
        "      Exits 0 when every device succeeded, 1 when some failed, 3 when a batch's\n"
        "      failures stopped the roll-out.\n");
}

int FleetCommand::run(const ToolNetworkOptions &network, QTextStream &out, QTextStream &err) const
{
    QList<FleetDevice> devices;
    QString error;
    // A bad list or payload exits with BadArguments before the socket is opened, so nothing is
    // sent.
    if (!FleetDeviceList::read(devicesFile, devices, error)) {
        err << "tolvenic: " << error << "\n";
        return ToolExit::BadArguments;
    }
    // Only one of these is filled, according to the work.
    QByteArray image;
    SettingsFile settings;
    const bool payloadRead = work == Work::Upgrade ? readFirmware(payloadFile, image, error)
                                                   : readSettings(payloadFile, settings, error);
    if (!payloadRead) {
        err << "tolvenic: " << InputFile::displayName(payloadFile) << ": " << error << "\n";
        return ToolExit::BadArguments;
    }

    // One socket, bound here, serves the search, the router and every job.
    ToolSocket socket(network);
    if (!socket.activate()) {
        err << "tolvenic: " << socket.errorString() << "\n";
        return ToolExit::NetworkError;
    }
    // Addresses are settled before the roll-out is built, so each job is made with its device's
    // final address.
    findAddresses(socket, devices, searchTimeoutMs, err);

    FirmwareAnswerRouter router;
    router.listenTo(socket);
    FleetJobFactory factory;
    if (work == Work::Upgrade) {
        // The factory captures image, settings, socket and router by reference; all are declared
        // before the roll-out, so they outlive it and its jobs, whose destructors still reach the
        // router.
        factory = [&](const FleetDevice &device) -> std::unique_ptr<FleetJob> {
            return std::make_unique<FirmwareFleetJob>(device, image, socket, router, blockWaitMs, completionWaitMs);
        };
    } else {
        factory = [&](const FleetDevice &device) -> std::unique_ptr<FleetJob> {
            return std::make_unique<ConfigFleetJob>(device, settings, socket, timeoutMs);
        };
    }
    // The device count is passed so the plan's shares of the list can become numbers of devices.
    FleetRollout rollout(devices, plan.sizes(int(devices.size())), parallel, maxFailPercent, factory);

    // Progress on a terminal only; a log gets the report alone.
    StatusLine status(err);
    if (StatusLine::isTerminal(err)) {
        QObject::connect(&rollout, &FleetRollout::deviceChanged, &rollout,
                         [&] { status.draw(progressText(rollout)); });
    }
    // Ctrl+C stops the roll-out: running devices are stopped, the report still printed.
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &rollout, &FleetRollout::stop);

    QEventLoop loop;
    // Connected before start(), so a finished() emitted during the first jobs' starts is not
    // missed.
    QObject::connect(&rollout, &FleetRollout::finished, &loop, &QEventLoop::quit);
    rollout.start();
    // A roll-out that already finished inside start() would leave exec() waiting for a signal
    // already sent.
    if (rollout.isRunning())
        loop.exec();
    // The status line is wiped before the report, so the two do not mix on a terminal.
    status.wipe();
    socket.deactivate();

    out << FleetReport::text(rollout, format);
    out.flush();
    // Firmware answers the router dropped are counted on the error stream, after the report.
    if (router.unmatched() > 0 || router.mismatched() > 0)
        err << "tolvenic: ignored " << router.unmatched() << " firmware answers from other addresses and "
            << router.mismatched() << " naming another device\n";
    // Per the help text: 0 when every device succeeded, 1 when some failed, 3 when a batch's
    // failures stopped the roll-out.
    return rollout.exitStatus();
}
