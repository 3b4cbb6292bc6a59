/*
 * Drives the monitor. It owns the shared EngineState, the datagram dispatcher, the alive
 * supervision, the device tree model and its periodic update, and ties them together with Qt
 * timers. startUp prepares the root folder and loads the detail file, settings, logs, device list
 * and tree in that order, then starts the timers; StartTimerTimer then opens the UDP server. Each
 * received datagram runs through handleDatagram into the dispatcher and the alive bookkeeping.
 * Saves of the device list, detail file and logs are deferred by one-second timers. Every save
 * result passes through noteSave, and shutdown stops everything and writes all files once more.
 */
#include "monitor/core/Engine.h"

#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/SoundPlayer.h"
#include "common/TextFile.h"
#include "monitor/core/AliveSupervision.h"
#include "monitor/core/DeviceFrame.h"
#include "monitor/core/DeviceListFile.h"
#include "monitor/core/LogRetention.h"
#include "monitor/core/ReceiveDispatcher.h"
#include "monitor/core/RequestFrame.h"
#include "monitor/organisation/DeviceTreeModel.h"
#include "monitor/organisation/TreeListFile.h"
#include "monitor/organisation/TreeStartupLoad.h"
#include "monitor/organisation/TreeUpdate.h"

#include <QFileInfo>
#include <QNetworkInterface>
#include <QRegularExpression>

#include <algorithm>

#include <cstdio>

namespace {
QString localAddress()
{
    // The first non-loopback IPv4 address in the order Qt lists them is shown; a host with none
    // shows the loopback address.
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}
} // namespace

Engine::Engine(const MonitorPaths &paths, const Clock &clock, SoundPlayer &sound, Prompter &prompter, QObject *parent)
    : QObject(parent),
      m_paths(paths),
      m_clock(clock),
      m_sound(sound),
      m_prompter(prompter, *this),
      m_state(paths, clock,
              EngineState::Hooks{[this](const QString &p) { reportProblem(p); },
                                 [this](const QString &mac) { return deviceName(mac); },
                                 [this](const QString &error) { log(QStringLiteral("Send fail. <%1>").arg(error)); }}),
      m_dispatcher(std::make_unique<ReceiveDispatcher>(*this, m_state)),
      m_alive(std::make_unique<AliveSupervision>(
          *this, m_state,
          AliveSupervision::Hooks{[this](int panel, const QString &text) { setStatus(panel, text); },
                                  [this](const QString &mac, bool up) { noteDeviceState(mac, up); }})),
      m_tree(std::make_unique<DeviceTreeModel>()),
      m_treeUpdate(std::make_unique<TreeUpdate>(*this))
{
    // StartTimerTimer runs once, 200 ms after startUp starts this timer, and opens the server.
    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(200);
    // Every 5 seconds TreeTimerTimer runs one tree update.
    m_treeTimer.setInterval(5000);
    connect(&m_startTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });
    connect(&m_treeTimer, &QTimer::timeout, this, [this] { TreeTimerTimer(); });
    connect(&m_alive->checkTimerObject(), &QTimer::timeout, this, [this] { CheckTimerTimer(); });
    connect(&m_alive->sweepTimerObject(), &QTimer::timeout, this, [this] { AliveRcvChkTimerTimer(); });

    // The device detail file changes with almost every datagram: it is written at
    // most once a second, and at shutdown.
    m_detailFlushTimer.setSingleShot(true);
    m_detailFlushTimer.setInterval(1000);
    connect(&m_detailFlushTimer, &QTimer::timeout, this, [this] { flushDetail(); });
    m_deviceListSaveTimer.setSingleShot(true);
    m_deviceListSaveTimer.setInterval(1000);
    connect(&m_deviceListSaveTimer, &QTimer::timeout, this, [this] { DeviceListTimerTimer(); });
    // Logs are buffered; an operator following one sees each line within a second.
    m_logFlushTimer.setInterval(1000);
    connect(&m_logFlushTimer, &QTimer::timeout, this, [this] { LogTimerTimer(); });
    // Saves made by the settings store are reported through noteSave like the engine's own files.
    m_state.settings.saveObserver = [this](const QString &path, bool saved, const QString &error) {
        noteSave(path, saved, error);
    };

    // Every datagram the server hands over goes through handleDatagram.
    m_state.server.setHandler([this](const QByteArray &datagram, const QString &address, quint16 port) {
        handleDatagram(datagram, address, port);
    });
}

Engine::~Engine()
{
    // shutdown returns at once when it has already run, so an explicit call before destruction
    // leaves nothing to do here.
    if (!m_shutDown)
        shutdown();
}

void Engine::reportProblem(const QString &problem)
{
    std::fprintf(stderr, "corvanel: %s\n", qPrintable(problem));
}

bool Engine::noteSave(const QString &path, bool saved, const QString &error)
{
    if (saved) {
        // A success is logged only when the path was failing, so routine saves stay silent.
        if (m_failingFiles.remove(path))
            log(QStringLiteral("File saved again. <%1>").arg(path));
        return true;
    }
    // While a path keeps failing, only its first failure is logged, printed to stderr and passed
    // to the handler, until a success clears it.
    if (m_failingFiles.contains(path))
        return false;
    m_failingFiles.insert(path);
    log(QStringLiteral("File save failed. <%1> <%2> The previous file is kept.").arg(path, error));
    reportProblem(QStringLiteral("cannot save %1: %2; the previous file is kept").arg(path, error));
    m_fileSaveFailed(path, error);
    return false;
}

bool Engine::mayKeepDetail(const QString &mac) const
{
    // Detail is kept when the MAC has a table row, already has a section, or is among the pending
    // starts.
    return m_state.deviceTable.findRowByMac(mac) >= 0 || m_state.detail.hasSection(mac)
        || m_state.detail.pendingStarts().contains(mac);
}

void Engine::dropUnknownReport(const QString &mac)
{
    // The post-increment means only the first dropped report is logged here; the total is logged
    // at shutdown.
    if (m_counters.unknownReportsDropped++ == 0)
        log(QStringLiteral("Reports of unknown devices are dropped. First Mac<%1>").arg(mac));
}

bool Engine::logFromUnknown(const QString &kind, const QString &line)
{
    // m_repeats decides, per kind and time, whether the line may be written; false tells the
    // caller it was held back.
    if (!m_repeats.admit(kind, m_clock.now()))
        return false;
    log(line);
    return true;
}

void Engine::boundPendingSections()
{
    // Only section names of exactly 12 upper-case hex characters are treated as MAC sections;
    // others are left alone.
    static const QRegularExpression macText(QStringLiteral("^[0-9A-F]{12}$"));
    for (const QString &section : m_state.detail.sections())
        if (macText.match(section).hasMatch() && m_state.deviceTable.findRowByMac(section) < 0)
            m_state.detail.pendingStarts().addFromEarlierRun(section);
    // trim returns the MACs the pending starts give up; their sections are removed, and the first
    // and last are named in the log.
    const QStringList dropped = m_state.detail.pendingStarts().trim();
    if (dropped.isEmpty())
        return;
    for (const QString &mac : dropped)
        m_state.detail.removeSection(mac);
    log(QStringLiteral("DeviceDetail.ini: sections of %1 devices that never reported their information removed, "
                       "oldest first (Mac<%2> to Mac<%3>); %4 are kept.")
            .arg(dropped.size())
            .arg(dropped.first(), dropped.last())
            .arg(m_state.detail.pendingStarts().size()));
    scheduleDetailFlush();
}

void Engine::purgeOldLogs()
{
    const QDate today = m_clock.now().date();
    // The day is kept so that LogTimerTimer purges again only once the date changes.
    m_purgedDay = today;
    for (const QString &path : LogRetention::purge(m_paths.logFolder, today, m_state.settings.general.logKeepDays))
        log(QStringLiteral("Old log file deleted. <%1>").arg(path));
}

QString Engine::deviceName(const QString &mac) const
{
    const int row = m_state.deviceTable.findRowByMac(mac);
    // An unknown MAC gets the name "Default name<MAC>" built from its text.
    if (row < 0)
        return QStringLiteral("Default name<%1>").arg(mac);
    return m_state.deviceTable.cell(row, DeviceTable::DisplayName);
}

Engine::DeviceFacts Engine::factsOfRow(int row) const
{
    DeviceFacts facts;
    facts.mac = m_state.deviceTable.cell(row, DeviceTable::Mac);
    facts.group = m_state.deviceTable.cell(row, DeviceTable::Group);
    facts.subGroup = m_state.deviceTable.cell(row, DeviceTable::SubGroup);
    facts.name = m_state.deviceTable.cell(row, DeviceTable::Name);
    facts.displayName = m_state.deviceTable.cell(row, DeviceTable::DisplayName);
    facts.ip = m_state.deviceTable.cell(row, DeviceTable::IP);
    facts.model = m_state.deviceTable.cell(row, DeviceTable::Model);
    facts.firmware = m_state.deviceTable.cell(row, DeviceTable::Firmware_Version);
    bool ok = false;
    // A Ports cell that is not a number gives 0 ports, and a number is clamped to 0 to 16, so "24"
    // gives 16.
    const int ports = m_state.deviceTable.cell(row, DeviceTable::Ports).trimmed().toInt(&ok);
    facts.ports = ok ? std::clamp(ports, 0, 16) : 0;
    // A negative miss count from a hand-edited cell reads as 0.
    facts.aliveMisses = std::max(m_state.deviceTable.missCount(row), 0);
    return facts;
}

QList<Engine::DeviceFacts> Engine::devices() const
{
    QList<DeviceFacts> out;
    for (int row = 0; row < m_state.deviceTable.rowCount(); ++row) {
        // Only rows with a MAC are listed.
        if (!m_state.deviceTable.cell(row, DeviceTable::Mac).isEmpty())
            out.append(factsOfRow(row));
    }
    return out;
}

QList<Engine::GroupOutline> Engine::treeOutline() const
{
    QList<GroupOutline> groups;
    // The tree is read three levels deep, as group, sub group and device label; deeper nodes are
    // not listed.
    const TreeNode *root = tree().root();
    for (int g = 0; g < root->childCount(); ++g) {
        const TreeNode *group = root->child(g);
        GroupOutline outline{group->text(), {}};
        for (int s = 0; s < group->childCount(); ++s) {
            const TreeNode *subGroup = group->child(s);
            SubGroupOutline sub{subGroup->text(), {}};
            for (int d = 0; d < subGroup->childCount(); ++d)
                sub.deviceLabels.append(subGroup->child(d)->text());
            outline.subGroups.append(std::move(sub));
        }
        groups.append(std::move(outline));
    }
    return groups;
}

QStringList Engine::recentEvents() const { return m_state.eventLog.recentLines(m_clock.now().date()); }

std::optional<Engine::DeviceFacts> Engine::deviceFacts(const QString &mac) const
{
    const int row = m_state.deviceTable.findRowByMac(mac);
    if (row < 0)
        return std::nullopt;
    return factsOfRow(row);
}

Engine::DeviceState Engine::deviceState(const QString &mac) const
{
    // A MAC with no recorded state reads as down since the engine started.
    return m_deviceStates.value(mac, DeviceState{false, m_startedAt});
}

QDateTime Engine::lastHeard(const QString &mac) const
{
    const auto it = m_lastHeard.constFind(mac);
    // The time is stored as milliseconds and a UTC offset and rebuilt with that offset; an invalid
    // QDateTime means never heard.
    return it == m_lastHeard.constEnd() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(it->ms, Qt::OffsetFromUTC, it->offsetSeconds);
}

void Engine::noteDeviceState(const QString &mac, bool up)
{
    // operator[] creates the entry on first sight with an invalid since, which is then set to the
    // start time.
    DeviceState &state = m_deviceStates[mac];
    if (!state.since.isValid())
        state.since = m_startedAt;
    // Only a change of state moves since and emits deviceStateChanged.
    if (state.up == up)
        return;
    state.up = up;
    state.since = m_clock.now();
    emit deviceStateChanged(mac, up, state.since);
}

void Engine::noteHeard(const QString &mac)
{
    // Only MACs with a table row are timed, so the map does not grow with unknown senders.
    if (m_state.deviceTable.findRowByMac(mac) < 0)
        return;
    const QDateTime now = m_clock.now();
    m_lastHeard.insert(mac, {now.toMSecsSinceEpoch(), now.offsetFromUtc()});
}

void Engine::setStatus(int panel, const QString &text)
{
    // Panels 0 to 2 exist: StartTimerTimer puts the IP in 0, the port in 1 and the update state in
    // 2.
    if (panel < 0 || panel > 2)
        return;
    m_status[panel] = text;
    emit statusTextChanged(panel, text);
}

QString Engine::statusText(int panel) const { return panel >= 0 && panel <= 2 ? m_status[panel] : QString(); }

void Engine::startUp()
{
    m_shutDown = false;
    m_state.deviceTable.setRowCount(DeviceTable::MaxRows + 1);
    m_state.deviceTable.clear();
    m_state.sockets.reset();
    m_state.deviceListSlots.clear();
    m_state.statisticsSlots.clear();

    RootFolder::prepare(m_paths.root);
    m_failingFiles.clear();
    m_state.detail.pendingStarts().clear();
    m_startedAt = m_clock.now();
    m_deviceStates.clear();
    m_lastHeard.clear();
    m_state.detail.load();
    QString detailError;
    // A negative result means the reset alive values could not be saved; it is reported like any
    // failed save.
    if (m_state.detail.resetAliveAtStartup(&detailError) < 0)
        noteSave(m_paths.deviceDetailFile, false, detailError);

    // Settings load before the logs open and before purgeOldLogs, which takes the retention days
    // from them.
    m_state.settings.loadAll();
    m_state.systemLog.open();
    m_state.eventLog.open();

    m_state.sendQueue.clear();
    m_state.systemLog.write(" ");
    m_state.systemLog.write("--------------");
    m_state.systemLog.write("Corvanel Start");
    m_state.systemLog.write("--------------");
    purgeOldLogs();
    // A monitor killed between writing a file and renaming it leaves its temporary
    // copy behind; the lock on the root folder says no one else is writing them now.
    for (const QString &file : {m_paths.deviceListFile, m_paths.deviceDetailFile, m_paths.treeFile, m_paths.settingsFile})
        for (const QString &path : TextFile::removeLeftoverTemporaries(file))
            log(QStringLiteral("Leftover temporary file deleted. <%1>").arg(path));

    // Without a device list file, the table stays empty as cleared above.
    if (QFileInfo::exists(m_paths.deviceListFile)) {
        const DeviceListLoadResult result = DeviceListFile::load(m_paths.deviceListFile, m_state.deviceTable);
        if (result.linesDropped > 0)
            log(QStringLiteral("DeviceList.txt: %1 lines dropped, the table holds %2 devices at most.")
                    .arg(result.linesDropped)
                    .arg(DeviceTable::MaxRows));
    }
    // Back to 200 rows; setRowCount drops the extra row and anything in it.
    m_state.deviceTable.setRowCount(DeviceTable::MaxRows);
    // This runs after the device list is loaded, since it checks every MAC section against the
    // table.
    boundPendingSections();

    const TreeStartupResult tree = loadTreeAtStartup(
        this->tree(), m_paths.treeFile, [this](const QString &group, const QString &subGroup, const QString &label) {
            // A tree device node survives only if some row has its group, sub group and label.
            return m_state.deviceTable.findRowByLabel(group, subGroup, label) >= 0;
        });
    for (const QString &problem : tree.formatErrors)
        log(problem);
    // The save of a default tree is not reported.
    if (!tree.usedDefault)
        noteSave(m_paths.treeFile, tree.saved, tree.saveError);

    m_state.openScopeWindows = 0;

    this->tree().sortAll();
    m_treeTimer.start();
    m_alive->start();
    // Every device node starts with image 5, the failed image.
    this->tree().setAllDeviceImages(5);
    m_logFlushTimer.start();
    m_startTimer.start();
}

bool Engine::StartTimerTimer()
{
    m_startTimer.stop();
    const int port = m_state.settings.general.serverPort;
    QString error;
    bool opened = false;
    // Port 0 is refused without trying to open the server.
    if (port == 0)
        error = QStringLiteral("not a port number from 1 to 65535");
    else
        opened = m_state.server.open(quint16(port), &error);
    // On failure the tree update and alive checks are stopped, the operator is warned, and
    // serverOpenFailed carries the port text and the reason.
    if (!opened) {
        if (error.isEmpty())
            error = QStringLiteral("unknown error");
        m_treeTimer.stop();
        m_alive->stopChecks();
        log(QStringLiteral("UDP Server open failed. Port <%1> <%2>")
                .arg(m_state.settings.general.serverPortText, error));
        m_prompter.message(Prompter::Box::Warning, "Network check please.");
        emit serverOpenFailed(m_state.settings.general.serverPortText, error);
        return false;
    }
    log(QStringLiteral("UDP Server Port <%1>").arg(m_state.server.localPort()));
    setStatus(2, "Tree Update Start.");
    setStatus(0, "IP:" + localAddress());
    setStatus(1, QStringLiteral("Port:%1").arg(m_state.server.localPort()));
    // The sender starts only once the server is open.
    m_state.sender.start();
    return true;
}

void Engine::closeQuery()
{
    // The sender stops before the server closes.
    m_state.sender.stop();
    m_state.server.close();
}

void Engine::shutdown(const std::optional<WindowSizes> &sizes)
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // closeQuery stops the sender and closes the server before the timers stop and the files are
    // saved.
    closeQuery();
    m_startTimer.stop();
    m_treeTimer.stop();
    m_alive->stop();
    m_logFlushTimer.stop();
    emit aboutToShutDown();
    // Repeat summaries still pending are logged before the end line.
    for (const QString &summary : m_repeats.finish())
        log(summary);
    log("Corvanel End. ");
    if (sizes) {
        m_state.settings.writeInt("Config", "tree_width", sizes->treeWidth);
        m_state.settings.writeInt("Config", "form_width", sizes->formWidth);
        m_state.settings.writeInt("Config", "form_height", sizes->formHeight);
    }
    // Requests still queued are discarded.
    m_state.sendQueue.clear();
    saveTree();
    saveDeviceList();
    if (m_counters.unknownReportsDropped > 0)
        log(QStringLiteral("Reports of unknown devices dropped: %1").arg(m_counters.unknownReportsDropped));
    m_state.server.close();
    // The detail file is flushed last, after every change made above.
    flushDetail();
    // Each failure was reported when it happened; this says what is lost for good.
    const QStringList unsaved = unsavedFiles();
    if (!unsaved.isEmpty()) {
        log(QStringLiteral("Files not saved at the end. <%1> The previous files are kept.").arg(unsaved.join("> <")));
        reportProblem(QStringLiteral("stopped without saving %1; the previous files are kept").arg(unsaved.join(", ")));
    }
    m_state.eventLog.close();
    m_state.systemLog.close();
}

bool Engine::saveDeviceList()
{
    // A direct save cancels a pending timed one.
    m_deviceListSaveTimer.stop();
    QString error;
    const bool saved = DeviceListFile::save(m_paths.deviceListFile, m_state.deviceTable, &error);
    return noteSave(m_paths.deviceListFile, saved, error);
}

bool Engine::saveTree()
{
    QString error;
    const bool saved = TreeListFile::write(m_paths.treeFile, tree(), &error);
    return noteSave(m_paths.treeFile, saved, error);
}

void Engine::flushDetail()
{
    m_detailFlushTimer.stop();
    // With nothing to write, the timer is stopped and the file is left untouched.
    if (!m_state.detail.isDirty())
        return;
    // On failure the changes stay in memory for the next flush.
    QString error;
    const bool saved = m_state.detail.flush(&error);
    noteSave(m_paths.deviceDetailFile, saved, error);
}

void Engine::scheduleDeviceListSave()
{
    // Starting only when idle means a burst of changes is written once, a second after the first
    // of them.
    if (!m_deviceListSaveTimer.isActive())
        m_deviceListSaveTimer.start();
}

void Engine::DeviceListTimerTimer()
{
    // A failed save (reported once) is tried again a second later.
    if (!saveDeviceList())
        m_deviceListSaveTimer.start();
}

QStringList Engine::unsavedFiles() const
{
    QStringList files(m_failingFiles.cbegin(), m_failingFiles.cend());
    files.sort();
    return files;
}

void Engine::scheduleDetailFlush()
{
    if (m_state.detail.isDirty() && !m_detailFlushTimer.isActive())
        m_detailFlushTimer.start();
}

void Engine::registerScope(int slot, ScopeLink *scope)
{
    // Slots outside the socket table are ignored and not counted.
    if (slot < 0 || slot >= SocketTable::RecordCount)
        return;
    m_state.sockets.at(slot).ScopeWindow = scope;
    ++m_state.openScopeWindows;
}

void Engine::unregisterScope(int slot, ScopeLink *scope)
{
    if (slot >= 0 && slot < SocketTable::RecordCount && m_state.sockets.at(slot).ScopeWindow == scope)
        m_state.sockets.at(slot).ScopeWindow = nullptr;
    // The count drops even when the slot held another scope, but never below 0.
    if (m_state.openScopeWindows > 0)
        --m_state.openScopeWindows;
}

void Engine::handleDatagram(const QByteArray &datagram, const QString &address, quint16 port)
{
    const DeferredBoxPrompter::Handling handling(m_prompter);
    ++m_counters.received;
    // While the tree update is stopped, each datagram logs "data skip..", yet it is still decoded
    // and dispatched.
    if (!m_treeTimer.isActive())
        log("data skip..");
    bool handled = false;
    if (const std::optional<DeviceFrame> frame = DeviceFrame::decode(datagram)) {
        // Any std::exception from the dispatcher counts the datagram as dropped instead of ending
        // the handler.
        try {
            m_dispatcher->dispatch(*frame, address, port);
            handled = true;
        } catch (const std::exception &) {
            // A frame whose fields cannot be used is abandoned; the server goes on.
        }
    }
    // Each datagram is counted once, as handled or dropped; one shorter than the header is
    // dropped.
    ++(handled ? m_counters.handled : m_counters.dropped);
    // Whatever became of the rest, a datagram that names a whole MAC shows that
    // its device is alive; an answer to the alive request says so outright.
    if (const std::optional<QString> mac = DeviceFrame::macOf(datagram)) {
        // Byte 7 is the command, after STX and the six MAC bytes; an alive answer is booked as
        // "YES", any other datagram as "RCVOK".
        const bool aliveAnswer = datagram.size() > 7 && quint8(datagram.at(7)) == Command::AliveAnswer;
        aliveBookkeeping(*mac, aliveAnswer ? QStringLiteral("YES") : QStringLiteral("RCVOK"));
        noteHeard(*mac);
    }
    // Dispatch and bookkeeping may have changed the detail file; if so, a flush is scheduled.
    scheduleDetailFlush();
}

Engine::RequestResult Engine::queueRequest(const QString &mac, quint8 command, quint8 argument)
{
    if (!m_state.server.isActive())
        return RequestResult::ServerInactive;
    // The socket record holding this MAC, or -1 when no record holds it.
    const int index = m_state.sockets.find(mac);
    if (index < 0)
        return RequestResult::NoAddress;
    return queueRequestAt(index, command, argument);
}

Engine::RequestResult Engine::queueRequestAt(int index, quint8 command, quint8 argument)
{
    if (!m_state.server.isActive())
        return RequestResult::ServerInactive;
    // A record without a peer address gives NoAddress.
    if (index < 0 || index >= SocketTable::RecordCount || m_state.sockets.at(index).PeerIp.isEmpty())
        return RequestResult::NoAddress;
    // A request the queue refuses is also reported as NoAddress.
    return queueToRecord(index, command, argument) ? RequestResult::Queued : RequestResult::NoAddress;
}

bool Engine::queueToRecord(int index, quint8 command, quint8 argument)
{
    const TBindArray &record = m_state.sockets.at(index);
    return m_state.sendQueue.queueRequest(record.PeerIp, record.PeerPort, RequestFrame::build(command, argument));
}

bool Engine::queueScopeRequest(int record, quint8 command, quint8 port)
{
    return queueToRecord(record, command, port);
}

void Engine::sendQueuedRequests()
{
    // At most 1000 steps per call, stopping early once the queue empties or the sender stops.
    for (int pass = 0; pass < 1000 && !m_state.sendQueue.isEmpty() && m_state.sender.isRunning(); ++pass)
        m_state.sender.sendStep();
}

Engine::RequestResult Engine::requestPortConfiguration(int row, int port)
{
    // The old port configuration text is cleared whether or not the request can be queued.
    m_state.deviceTable.setCell(row, DeviceTable::PortConfig, QString());
    // The table row serves as the socket index, since row r selects socket record r.
    return queueRequestAt(row, Command::PortConfigurationRequest, quint8(port));
}

void Engine::announcePortShown(int record, int port, PortShown shown)
{
    if (record < 0 || record >= SocketTable::RecordCount)
        return;
    QString &state = m_state.sockets.at(record).PortSoundState;
    // A short state is padded with "0" to 32 characters, two for each of ports 1 to 16.
    if (state.size() < 32)
        state = state.leftJustified(32, QLatin1Char('0'));
    // Port 3 uses characters 4 and 5.
    const int at = 2 * (port - 1);
    const QStringView previous = QStringView(state).mid(at, 2);
    // Only "00" meeting Connected and "02" meeting Closed play a sound and flip the pair; a repeat
    // of the same state stays silent.
    if (previous == QLatin1String("00") && shown == PortShown::Connected) {
        playSound(m_state.settings.sounds.portConnectOk);
        state.replace(at, 2, QStringLiteral("02"));
    } else if (previous == QLatin1String("02") && shown == PortShown::Closed) {
        playSound(m_state.settings.sounds.portReset);
        state.replace(at, 2, QStringLiteral("00"));
    }
}

void Engine::markPortClosed(const QString &mac, const QString &portText)
{
    m_state.detail.write(mac, "PORT_LED_" + portText, "01");
}

void Engine::setMdiChildCount(std::function<int()> count)
{
    // An empty function is replaced by one returning 0, so callers never need to test it.
    m_mdiChildCount = count ? std::move(count) : [] { return 0; };
}

void Engine::setFileSaveFailedHandler(FileSaveFailedHandler handler)
{
    m_fileSaveFailed = handler ? std::move(handler) : [](const QString &, const QString &) {};
}

void Engine::releaseAllWindowSlots()
{
    m_state.deviceListSlots.clear();
    m_state.statisticsSlots.clear();
}

void Engine::setDeviceLabel(int row, const QString &label)
{
    m_state.deviceTable.setCell(row, DeviceTable::DisplayName, label);
}

void Engine::setDeviceSubGroup(int row, const QString &subGroup)
{
    m_state.deviceTable.setCell(row, DeviceTable::SubGroup, subGroup);
}

void Engine::setDeviceGroup(int row, const QString &group)
{
    m_state.deviceTable.setCell(row, DeviceTable::Group, group);
}

void Engine::placeDevice(int row, const QString &group, const QString &subGroup, const QString &label)
{
    setDeviceGroup(row, group);
    setDeviceSubGroup(row, subGroup);
    setDeviceLabel(row, label);
}

void Engine::removeDeviceRow(int row)
{
    m_state.deviceTable.clearRow(row);
    // Only rows below SearchedRecords also clear their socket record's group, sub group and MAC.
    if (row < 0 || row >= SocketTable::SearchedRecords)
        return;
    TBindArray &record = m_state.sockets.at(row);
    record.Group.clear();
    record.SubGroup.clear();
    record.Mac.clear();
}

void Engine::removeDeviceDetail(const QString &mac) { m_state.detail.removeSection(mac); }

int Engine::countResetRequest(const QString &mac, int port)
{
    // Ports outside 1 to 16 are not counted and return 0.
    if (port < 1 || port > 16)
        return 0;
    // Port 5 gives the key "PORT_COUNT_RS_05".
    const QString key = QStringLiteral("PORT_COUNT_RS_%1").arg(port, 2, 10, QLatin1Char('0'));
    // A missing or non-numeric value reads as 0, so the first request stores 1.
    const int count = m_state.detail.read(mac, key).toInt() + 1;
    m_state.detail.write(mac, key, QString::number(count));
    scheduleDetailFlush();
    emit resetRequestCounted(mac, port, count);
    return count;
}

void Engine::CheckTimerTimer() { m_alive->checkTimer(); }

bool Engine::aliveCheckRunning() const { return m_alive->checkRunning(); }
bool Engine::aliveSweepRunning() const { return m_alive->sweepRunning(); }
int Engine::aliveSecondsCounted() const { return m_alive->secondsCounted(); }
void Engine::stopAliveSupervision() { m_alive->stop(); }
void Engine::startAliveChecks() { m_alive->startChecks(); }
void Engine::pauseAliveSweep() { m_alive->pauseSweep(); }
void Engine::resumeAliveSweep() { m_alive->resumeSweep(); }

void Engine::AliveRcvChkTimerTimer()
{
    m_alive->sweepTick();
    scheduleDetailFlush();
}

void Engine::TreeTimerTimer()
{
    m_treeUpdate->run();
    scheduleDetailFlush();
}

void Engine::flushLogs()
{
    m_state.systemLog.flush();
    m_state.eventLog.flush();
}

void Engine::LogTimerTimer()
{
    // Summaries of held-back repeats are logged before the buffers are written.
    for (const QString &summary : m_repeats.summaries(m_clock.now()))
        log(summary);
    flushLogs();
    // Old logs are purged at most once per date, on the first tick after the date changes.
    if (m_clock.now().date() != m_purgedDay)
        purgeOldLogs();
}

void Engine::deviceStateMessage(const QString &mac, int code) { m_alive->deviceStateMessage(mac, code); }

void Engine::scopeAliveRequest(const QString &mac, int row)
{
    m_alive->scopeAliveRequest(mac, row);
    scheduleDetailFlush();
}

void Engine::aliveBookkeeping(const QString &mac, const QString &status) { m_alive->bookkeeping(mac, status); }

void Engine::failureMarking(const QString &group, const QString &subGroup, const QString &mac,
                            const QString &displayName)
{
    m_alive->failureMarking(group, subGroup, mac, displayName);
}

void Engine::playSound(const QString &name)
{
    // An empty name or "None" plays nothing; "Beep" goes to the sound player's beep.
    if (name.isEmpty() || name == "None")
        return;
    if (name == "Beep") {
        m_sound.beep(1000, 250);
        return;
    }
    // Any other name is a file name appended directly to the wave folder path.
    m_sound.playFile(m_paths.waveFolder + name, false);
}

void Engine::startTreeUpdate()
{
    // Restarting the tree timer also ends the "data skip.." logging in handleDatagram.
    m_treeTimer.start();
    setStatus(2, "Device Update Start");
}

void Engine::stopTreeUpdate() { m_treeTimer.stop(); }
