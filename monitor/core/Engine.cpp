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

#include <QFileInfo>
#include <QNetworkInterface>
#include <QRegularExpression>

#include <algorithm>

#include <cstdio>

namespace {
QString localAddress()
{
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}
} // namespace

Engine::Engine(const MonitorPaths &paths, const Clock &clock, SoundPlayer &sound, Prompter &prompter,
               DeviceTreeLink &tree, QObject *parent)
    : QObject(parent),
      settings(paths.settingsFile),
      detail(paths.deviceDetailFile),
      systemLog(paths.logFolder, clock, [this](const QString &p) { reportProblem(p); }),
      eventLog(paths.logFolder, clock, settings.general, [this](const QString &mac) { return deviceName(mac); },
               [this](const QString &p) { reportProblem(p); }),
      sender(sendQueue, server, [this](const QString &error) { log(QStringLiteral("Send fail. <%1>").arg(error)); }),
      m_paths(paths),
      m_clock(clock),
      m_sound(sound),
      m_prompter(prompter, *this),
      m_dispatcher(std::make_unique<ReceiveDispatcher>(*this, tree)),
      m_alive(std::make_unique<AliveSupervision>(
          *this, tree,
          AliveSupervision::Hooks{[this](int panel, const QString &text) { setStatus(panel, text); },
                                  [this](const QString &mac, bool up) { noteDeviceState(mac, up); }})),
      m_tree(tree)
{
    StartTimer.setSingleShot(true);
    StartTimer.setInterval(200);
    TreeTimer.setInterval(5000);
    connect(&StartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });
    connect(&TreeTimer, &QTimer::timeout, this, [this] { TreeTimerTimer(); });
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
    settings.saveObserver = [this](const QString &path, bool saved, const QString &error) {
        noteSave(path, saved, error);
    };

    server.setHandler([this](const QByteArray &datagram, const QString &address, quint16 port) {
        handleDatagram(datagram, address, port);
    });
}

Engine::~Engine()
{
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
        if (m_failingFiles.remove(path))
            log(QStringLiteral("File saved again. <%1>").arg(path));
        return true;
    }
    if (m_failingFiles.contains(path))
        return false;
    m_failingFiles.insert(path);
    log(QStringLiteral("File save failed. <%1> <%2> The previous file is kept.").arg(path, error));
    reportProblem(QStringLiteral("cannot save %1: %2; the previous file is kept").arg(path, error));
    fileSaveFailed(path, error);
    return false;
}

bool Engine::mayKeepDetail(const QString &mac) const
{
    return deviceTable.findRowByMac(mac) >= 0 || detail.hasSection(mac) || detail.pendingStarts().contains(mac);
}

void Engine::dropUnknownReport(const QString &mac)
{
    if (m_counters.unknownReportsDropped++ == 0)
        log(QStringLiteral("Reports of unknown devices are dropped. First Mac<%1>").arg(mac));
}

bool Engine::logFromUnknown(const QString &kind, const QString &line)
{
    if (!m_repeats.admit(kind, m_clock.now()))
        return false;
    log(line);
    return true;
}

void Engine::boundPendingSections()
{
    static const QRegularExpression macText(QStringLiteral("^[0-9A-F]{12}$"));
    for (const QString &section : detail.sections())
        if (macText.match(section).hasMatch() && deviceTable.findRowByMac(section) < 0)
            detail.pendingStarts().addFromEarlierRun(section);
    const QStringList dropped = detail.pendingStarts().trim();
    if (dropped.isEmpty())
        return;
    for (const QString &mac : dropped)
        detail.removeSection(mac);
    log(QStringLiteral("DeviceDetail.ini: sections of %1 devices that never reported their information removed, "
                       "oldest first (Mac<%2> to Mac<%3>); %4 are kept.")
            .arg(dropped.size())
            .arg(dropped.first(), dropped.last())
            .arg(detail.pendingStarts().size()));
    scheduleDetailFlush();
}

void Engine::purgeOldLogs()
{
    const QDate today = m_clock.now().date();
    m_purgedDay = today;
    for (const QString &path : LogRetention::purge(m_paths.logFolder, today, settings.general.logKeepDays))
        log(QStringLiteral("Old log file deleted. <%1>").arg(path));
}

QString Engine::deviceName(const QString &mac) const
{
    const int row = deviceTable.findRowByMac(mac);
    if (row < 0)
        return QStringLiteral("Default name<%1>").arg(mac);
    return deviceTable.cell(row, DeviceTable::DisplayName);
}

Engine::DeviceFacts Engine::factsOfRow(int row) const
{
    DeviceFacts facts;
    facts.mac = deviceTable.cell(row, DeviceTable::Mac);
    facts.group = deviceTable.cell(row, DeviceTable::Group);
    facts.subGroup = deviceTable.cell(row, DeviceTable::SubGroup);
    facts.name = deviceTable.cell(row, DeviceTable::Name);
    facts.displayName = deviceTable.cell(row, DeviceTable::DisplayName);
    facts.ip = deviceTable.cell(row, DeviceTable::IP);
    facts.model = deviceTable.cell(row, DeviceTable::Model);
    facts.firmware = deviceTable.cell(row, DeviceTable::Firmware_Version);
    bool ok = false;
    const int ports = deviceTable.cell(row, DeviceTable::Ports).trimmed().toInt(&ok);
    facts.ports = ok ? std::clamp(ports, 0, 16) : 0;
    facts.aliveMisses = std::max(deviceTable.missCount(row), 0);
    return facts;
}

QList<Engine::DeviceFacts> Engine::devices() const
{
    QList<DeviceFacts> out;
    for (int row = 0; row < deviceTable.rowCount(); ++row) {
        if (!deviceTable.cell(row, DeviceTable::Mac).isEmpty())
            out.append(factsOfRow(row));
    }
    return out;
}

QList<Engine::GroupOutline> Engine::treeOutline() const { return m_tree.outline(); }

QStringList Engine::recentEvents() const { return eventLog.recentLines(m_clock.now().date()); }

std::optional<Engine::DeviceFacts> Engine::deviceFacts(const QString &mac) const
{
    const int row = deviceTable.findRowByMac(mac);
    if (row < 0)
        return std::nullopt;
    return factsOfRow(row);
}

Engine::DeviceState Engine::deviceState(const QString &mac) const
{
    return m_deviceStates.value(mac, DeviceState{false, m_startedAt});
}

QDateTime Engine::lastHeard(const QString &mac) const
{
    const auto it = m_lastHeard.constFind(mac);
    return it == m_lastHeard.constEnd() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(it->ms, Qt::OffsetFromUTC, it->offsetSeconds);
}

void Engine::noteDeviceState(const QString &mac, bool up)
{
    DeviceState &state = m_deviceStates[mac];
    if (!state.since.isValid())
        state.since = m_startedAt;
    if (state.up == up)
        return;
    state.up = up;
    state.since = m_clock.now();
    emit deviceStateChanged(mac, up, state.since);
}

void Engine::noteHeard(const QString &mac)
{
    if (deviceTable.findRowByMac(mac) < 0)
        return;
    const QDateTime now = m_clock.now();
    m_lastHeard.insert(mac, {now.toMSecsSinceEpoch(), now.offsetFromUtc()});
}

void Engine::setStatus(int panel, const QString &text)
{
    if (panel < 0 || panel > 2)
        return;
    m_status[panel] = text;
    emit statusTextChanged(panel, text);
}

QString Engine::statusText(int panel) const { return panel >= 0 && panel <= 2 ? m_status[panel] : QString(); }

void Engine::startUp()
{
    m_shutDown = false;
    deviceTable.setRowCount(DeviceTable::MaxRows + 1);
    deviceTable.clear();
    sockets.reset();
    deviceListSlots.clear();
    statisticsSlots.clear();

    RootFolder::prepare(m_paths.root);
    m_failingFiles.clear();
    detail.pendingStarts().clear();
    m_startedAt = m_clock.now();
    m_deviceStates.clear();
    m_lastHeard.clear();
    detail.load();
    QString detailError;
    if (detail.resetAliveAtStartup(&detailError) < 0)
        noteSave(m_paths.deviceDetailFile, false, detailError);

    settings.loadAll();
    systemLog.open();
    eventLog.open();

    sendQueue.clear();
    systemLog.write(" ");
    systemLog.write("--------------");
    systemLog.write("Corvanel Start");
    systemLog.write("--------------");
    purgeOldLogs();
    // A monitor killed between writing a file and renaming it leaves its temporary
    // copy behind; the lock on the root folder says no one else is writing them now.
    for (const QString &file : {m_paths.deviceListFile, m_paths.deviceDetailFile, m_paths.treeFile, m_paths.settingsFile})
        for (const QString &path : TextFile::removeLeftoverTemporaries(file))
            log(QStringLiteral("Leftover temporary file deleted. <%1>").arg(path));

    if (QFileInfo::exists(m_paths.deviceListFile)) {
        const DeviceListLoadResult result = DeviceListFile::load(m_paths.deviceListFile, deviceTable);
        if (result.linesDropped > 0)
            log(QStringLiteral("DeviceList.txt: %1 lines dropped, the table holds %2 devices at most.")
                    .arg(result.linesDropped)
                    .arg(DeviceTable::MaxRows));
    }
    deviceTable.setRowCount(DeviceTable::MaxRows);
    boundPendingSections();

    const TreeStartupResult tree =
        m_tree.loadAtStartup(m_paths.treeFile, [this](const QString &group, const QString &subGroup, const QString &label) {
            return deviceTable.findRowByLabel(group, subGroup, label) >= 0;
        });
    for (const QString &problem : tree.formatErrors)
        log(problem);
    if (!tree.usedDefault)
        noteSave(m_paths.treeFile, tree.saved, tree.saveError);

    openScopeWindows = 0;

    m_tree.sortAll();
    TreeTimer.start();
    m_alive->start();
    m_tree.setAllDeviceImages(5);
    m_logFlushTimer.start();
    StartTimer.start();
}

bool Engine::StartTimerTimer()
{
    StartTimer.stop();
    const int port = settings.general.serverPort;
    QString error;
    bool opened = false;
    if (port == 0)
        error = QStringLiteral("not a port number from 1 to 65535");
    else
        opened = server.open(quint16(port), &error);
    if (!opened) {
        if (error.isEmpty())
            error = QStringLiteral("unknown error");
        TreeTimer.stop();
        m_alive->stopChecks();
        log(QStringLiteral("UDP Server open failed. Port <%1> <%2>").arg(settings.general.serverPortText, error));
        m_prompter.message(Prompter::Box::Warning, "Network check please.");
        emit serverOpenFailed(settings.general.serverPortText, error);
        return false;
    }
    log(QStringLiteral("UDP Server Port <%1>").arg(server.localPort()));
    setStatus(2, "Tree Update Start.");
    setStatus(0, "IP:" + localAddress());
    setStatus(1, QStringLiteral("Port:%1").arg(server.localPort()));
    sender.start();
    return true;
}

void Engine::closeQuery()
{
    sender.stop();
    server.close();
}

void Engine::shutdown(const std::optional<WindowSizes> &sizes)
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    closeQuery();
    StartTimer.stop();
    TreeTimer.stop();
    m_alive->stop();
    m_logFlushTimer.stop();
    emit aboutToShutDown();
    for (const QString &summary : m_repeats.finish())
        log(summary);
    log("Corvanel End. ");
    if (sizes) {
        settings.writeInt("Config", "tree_width", sizes->treeWidth);
        settings.writeInt("Config", "form_width", sizes->formWidth);
        settings.writeInt("Config", "form_height", sizes->formHeight);
    }
    sendQueue.clear();
    saveTree();
    saveDeviceList();
    if (m_counters.unknownReportsDropped > 0)
        log(QStringLiteral("Reports of unknown devices dropped: %1").arg(m_counters.unknownReportsDropped));
    server.close();
    flushDetail();
    // Each failure was reported when it happened; this says what is lost for good.
    const QStringList unsaved = unsavedFiles();
    if (!unsaved.isEmpty()) {
        log(QStringLiteral("Files not saved at the end. <%1> The previous files are kept.").arg(unsaved.join("> <")));
        reportProblem(QStringLiteral("stopped without saving %1; the previous files are kept").arg(unsaved.join(", ")));
    }
    eventLog.close();
    systemLog.close();
}

bool Engine::saveDeviceList()
{
    m_deviceListSaveTimer.stop();
    QString error;
    const bool saved = DeviceListFile::save(m_paths.deviceListFile, deviceTable, &error);
    return noteSave(m_paths.deviceListFile, saved, error);
}

bool Engine::saveTree()
{
    QString error;
    const bool saved = m_tree.write(m_paths.treeFile, &error);
    return noteSave(m_paths.treeFile, saved, error);
}

void Engine::flushDetail()
{
    m_detailFlushTimer.stop();
    if (!detail.isDirty())
        return;
    // On failure the changes stay in memory for the next flush.
    QString error;
    const bool saved = detail.flush(&error);
    noteSave(m_paths.deviceDetailFile, saved, error);
}

void Engine::scheduleDeviceListSave()
{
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
    if (detail.isDirty() && !m_detailFlushTimer.isActive())
        m_detailFlushTimer.start();
}

void Engine::registerScope(int slot, ScopeLink *scope)
{
    if (slot < 0 || slot >= SocketTable::RecordCount)
        return;
    sockets.at(slot).ScopeWindow = scope;
    ++openScopeWindows;
}

void Engine::unregisterScope(int slot, ScopeLink *scope)
{
    if (slot >= 0 && slot < SocketTable::RecordCount && sockets.at(slot).ScopeWindow == scope)
        sockets.at(slot).ScopeWindow = nullptr;
    if (openScopeWindows > 0)
        --openScopeWindows;
}

void Engine::handleDatagram(const QByteArray &datagram, const QString &address, quint16 port)
{
    const DeferredBoxPrompter::Handling handling(m_prompter);
    ++m_counters.received;
    if (!TreeTimer.isActive())
        log("data skip..");
    bool handled = false;
    if (const std::optional<DeviceFrame> frame = DeviceFrame::decode(datagram)) {
        try {
            m_dispatcher->dispatch(*frame, address, port);
            handled = true;
        } catch (const std::exception &) {
            // A frame whose fields cannot be used is abandoned; the server goes on.
        }
    }
    ++(handled ? m_counters.handled : m_counters.dropped);
    // Whatever became of the rest, a datagram that names a whole MAC shows that
    // its device is alive; an answer to the alive request says so outright.
    if (const std::optional<QString> mac = DeviceFrame::macOf(datagram)) {
        const bool aliveAnswer = datagram.size() > 7 && quint8(datagram.at(7)) == Command::AliveAnswer;
        aliveBookkeeping(*mac, aliveAnswer ? QStringLiteral("YES") : QStringLiteral("RCVOK"));
        noteHeard(*mac);
    }
    scheduleDetailFlush();
}

Engine::RequestResult Engine::queueRequest(const QString &mac, quint8 command, quint8 argument)
{
    if (!server.isActive())
        return RequestResult::ServerInactive;
    const int index = sockets.find(mac);
    if (index < 0)
        return RequestResult::NoAddress;
    return queueRequestAt(index, command, argument);
}

Engine::RequestResult Engine::queueRequestAt(int index, quint8 command, quint8 argument)
{
    if (!server.isActive())
        return RequestResult::ServerInactive;
    if (index < 0 || index >= SocketTable::RecordCount || sockets.at(index).PeerIp.isEmpty())
        return RequestResult::NoAddress;
    const TBindArray &record = sockets.at(index);
    if (!sendQueue.queueRequest(record.PeerIp, record.PeerPort, RequestFrame::build(command, argument)))
        return RequestResult::NoAddress;
    return RequestResult::Queued;
}

int Engine::countResetRequest(const QString &mac, int port)
{
    if (port < 1 || port > 16)
        return 0;
    const QString key = QStringLiteral("PORT_COUNT_RS_%1").arg(port, 2, 10, QLatin1Char('0'));
    const int count = detail.read(mac, key).toInt() + 1;
    detail.write(mac, key, QString::number(count));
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
    m_tree.runUpdate();
    scheduleDetailFlush();
}

void Engine::LogTimerTimer()
{
    for (const QString &summary : m_repeats.summaries(m_clock.now()))
        log(summary);
    systemLog.flush();
    eventLog.flush();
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
    if (name.isEmpty() || name == "None")
        return;
    if (name == "Beep") {
        m_sound.beep(1000, 250);
        return;
    }
    m_sound.playFile(m_paths.waveFolder + name, false);
}

void Engine::startTreeUpdate()
{
    TreeTimer.start();
    setStatus(2, "Device Update Start");
}

void Engine::stopTreeUpdate() { TreeTimer.stop(); }
