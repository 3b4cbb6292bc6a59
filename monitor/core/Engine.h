#pragma once

#include "common/RootFolder.h"
#include "monitor/core/DeferredBoxPrompter.h"
#include "monitor/core/DeviceTreeLink.h"
#include "monitor/core/EngineState.h"
#include "monitor/core/RepeatedLineLimiter.h"
#include "monitor/core/PortCounters.h"
#include "monitor/core/PortStateChanges.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class Prompter;
class SoundPlayer;
class ReceiveDispatcher;
class AliveSupervision;

// The monitor's engine: it owns the tables, files, logs, the UDP server, the send
// queue and the timers, runs the start-up and shutdown sequences, and handles every
// datagram. Windows sit on top of it: they read its state through const queries and
// ask it to act through intent methods named for what the operator asked; it reaches
// them only through the link interfaces of WindowLinks.h and a few hooks they set.
// Everything runs on the one GUI thread, so nothing here is locked.
class Engine : public QObject, public SettingsEditor {
    Q_OBJECT
public:
    // Datagram counts since start-up; received = handled + dropped.
    struct Counters {
        quint64 received = 0;
        quint64 handled = 0;
        quint64 dropped = 0;
        // Reports of devices that are neither in the table nor in the detail file
        // nor among the started ones; not kept (counted apart from the above).
        quint64 unknownReportsDropped = 0;
    };
    // Devices that sent a start packet but no information yet, and may have a
    // section in the detail file made for them (those an earlier run left included).
    static constexpr int MaxPendingStarts = DeviceDetailStore::MaxPendingStarts;

    // What a window's request to a device came to.
    enum class RequestResult { Queued, ServerInactive, NoAddress };

    // The device tree is reached through `tree`, which must outlive the engine.
    Engine(const MonitorPaths &paths, const Clock &clock, SoundPlayer &sound, Prompter &prompter, DeviceTreeLink &tree,
           QObject *parent = nullptr);
    ~Engine() override;

    // The start-up sequence: tables, settings, logs, device list, tree, timers.
    // StartTimer opens the server 200 ms later on the event loop.
    void startUp();
    // StartTimer's handler: opens the UDP server on the configured port and starts
    // the sender. False (and "Network check please.") when the port cannot be opened.
    bool StartTimerTimer();
    // Whether the server is still to be opened by StartTimer; a test or benchmark
    // that opens it itself (or never) cancels that.
    bool serverOpenPending() const { return m_startTimer.isActive(); }
    void cancelServerOpen() { m_startTimer.stop(); }
    // Asked to close: the sender stops, the server goes inactive.
    void closeQuery();
    // Closing: "Corvanel End. ", files saved, server closed, logs closed.
    // Window sizes are written only when a window gives them.
    struct WindowSizes {
        int treeWidth = 0;
        int formWidth = 0;
        int formHeight = 0;
    };
    void shutdown(const std::optional<WindowSizes> &sizes = std::nullopt);

    // One datagram from the network.
    void handleDatagram(const QByteArray &datagram, const QString &address, quint16 port);

    // Requests from windows: checks the server and the device's address, queues
    // the four-byte request and says what happened (the window words its message).
    RequestResult queueRequest(const QString &mac, quint8 command, quint8 argument);
    // The same towards the socket record at an index (the record of a device row);
    // an index outside the table gives NoAddress.
    RequestResult queueRequestAt(int index, quint8 command, quint8 argument);
    // A reset of port 1 to 16 was asked of the device: the monitor counts them (the
    // device does not), as PORT_COUNT_RS_nn of the device's detail section; a value
    // there that is not a number counts as none. Returns the new count.
    int countResetRequest(const QString &mac, int port);

    // Timers of the main window; public so tests drive them directly.
    void CheckTimerTimer();
    void AliveRcvChkTimerTimer();
    // The alive supervision's timers: the check timer (every second) and the sweep
    // timer (10 ms ticks while a sweep sends its alive requests).
    bool aliveCheckRunning() const;
    bool aliveSweepRunning() const;
    // Seconds counted towards the next sweep: 0 right after one started.
    int aliveSecondsCounted() const;
    // Both timers stop (a test or benchmark that drives them by hand), or the check
    // timer starts again.
    void stopAliveSupervision();
    void startAliveChecks();
    // The sweep waits while an operator's double click on the tree is handled.
    void pauseAliveSweep();
    void resumeAliveSweep();
    void TreeTimerTimer();
    // Every second: the logs are flushed; on a new day old log files are deleted.
    void LogTimerTimer();
    // A second after a stored device-info report: the device list file is saved.
    void DeviceListTimerTimer();
    // Message 0x464: sets the device's tree icon and plays its alarm sound.
    void deviceStateMessage(const QString &mac, int code);
    // Message 0x46D: an alive request on behalf of a running scope window.
    void scopeAliveRequest(const QString &mac, int row);
    // Alive bookkeeping with status "YES", "RCVOK" or "NO".
    void aliveBookkeeping(const QString &mac, const QString &status);
    // The tree update's failure marking for one device row.
    void failureMarking(const QString &group, const QString &subGroup, const QString &mac, const QString &displayName);
    // Plays an alarm sound by name: "", "None", "Beep" or a wave file name.
    void playSound(const QString &name);
    // A scope window opened for the device of socket record `slot`, or closed. Only
    // the window registered in a record unregisters it; the open count follows.
    void registerScope(int slot, ScopeLink *scope);
    void unregisterScope(int slot, ScopeLink *scope);

    // Starts and stops the tree update (TreeTimer), with the status text.
    void startTreeUpdate();
    void stopTreeUpdate();
    bool treeUpdateRunning() const { return m_treeTimer.isActive(); }

    // Writes the device list file, the tree file and the device detail file now.
    // A file that cannot be written keeps its old text; the failure is reported
    // once (system log, standard error, fileSaveFailed) until a save succeeds again.
    bool saveDeviceList();
    bool saveTree();
    void flushDetail();
    // Device-info reports change the device table all the time: its file is saved
    // at most once a second (DeviceListTimer), and always at shutdown.
    void scheduleDeviceListSave();
    bool deviceListSavePending() const { return m_deviceListSaveTimer.isActive(); }
    // The files whose last save failed, sorted. After shutdown(): the files the monitor
    // ends without (it has said so in the system log and on standard error).
    QStringList unsavedFiles() const;

    void log(const QString &line) { m_state.systemLog.write(line); }
    // Both logs to disk now (a reader of the files does not wait for LogTimer).
    void flushLogs();
    // A line caused by a sender the monitor does not know: lines of one kind are
    // rate-limited (the first few, then a summary a minute).
    // Returns whether the line was written.
    bool logFromUnknown(const QString &kind, const QString &line);
    // Whether a sender is unknown: no row in the device table, no section in the
    // detail file, not one of the started ones.
    bool isUnknown(const QString &mac) const { return !mayKeepDetail(mac); }
    // A report of a device whose facts are not kept (an unknown one): dropped and
    // counted; the first one is logged.
    void dropUnknownReport(const QString &mac);
    const Counters &counters() const { return m_counters; }
    const MonitorPaths &paths() const { return m_paths; }
    const Clock &clock() const { return m_clock; }
    // Boxes asked for while a datagram is handled are queued to the event loop.
    Prompter &prompter() { return m_prompter; }
    bool serverActive() const { return m_state.server.isActive(); }
    // Text of a status bar panel as last set (0 address, 1 port, 2 tree update).
    QString statusText(int panel) const;

    // Read-only queries for listeners that have no window (metrics, web page, history).
    // What the device table says of one device.
    struct DeviceFacts {
        QString mac;
        QString group;
        QString subGroup;
        QString name;
        QString displayName;
        QString ip;
        QString model;
        QString firmware;
        int ports = 0;        // 0 to 16; 0 when not reported or not a number
        int aliveMisses = 0;  // alive requests unanswered since the last datagram
    };
    // Every device in the table, in row order.
    QList<DeviceFacts> devices() const;
    // One device's facts; nothing when the table has no row for it.
    std::optional<DeviceFacts> deviceFacts(const QString &mac) const;
    // Up or failed as the tree shows it, and since when; a device not heard from
    // since start-up is failed, since the start.
    struct DeviceState {
        bool up = false;
        QDateTime since;
    };
    DeviceState deviceState(const QString &mac) const;
    // When a datagram of a device in the table last arrived; invalid when none did
    // since start-up.
    QDateTime lastHeard(const QString &mac) const;
    // One value of the device detail file ("PORT_LED_03", "PORT_COUNT_RS_03", ...).
    QString detailValue(const QString &mac, const QString &key) const { return m_state.detail.read(mac, key); }
    // The tree as the operator sees it: groups in order, each with its sub groups in
    // order, each with the labels of its device nodes in order. A device node stands
    // for the device whose group, sub group and label (`displayName`) are these.
    using SubGroupOutline = DeviceTreeLink::SubGroupOutline;
    using GroupOutline = DeviceTreeLink::GroupOutline;
    QList<GroupOutline> treeOutline() const;
    // The newest lines of today's event log (at most 50), oldest first, as the file
    // holds them.
    QStringList recentEvents() const;
    // When startUp() ran.
    QDateTime startedAt() const { return m_startedAt; }
    // Datagrams the system threw away because the server's receive buffer was full;
    // nothing when the server is closed or the system does not say.
    std::optional<quint64> receiveBufferDrops() const { return m_state.server.receiveBufferDrops(); }

    // The state windows read. Each is the engine's own, seen read-only: a window
    // changes it only through the intent methods below.
    const SettingsStore &settings() const override { return m_state.settings; }
    const DeviceTable &deviceTable() const { return m_state.deviceTable; }
    const SocketTable &sockets() const { return m_state.sockets; }
    const DeviceDetailStore &detail() const { return m_state.detail; }
    const SendQueue &sendQueue() const { return m_state.sendQueue; }
    const UdpServer &server() const { return m_state.server; }
    const TUdpSend &sender() const { return m_state.sender; }
    const SystemLog &systemLog() const { return m_state.systemLog; }
    const EventLog &eventLog() const { return m_state.eventLog; }
    const WindowSlots<DeviceListLink> &deviceListSlots() const { return m_state.deviceListSlots; }
    const WindowSlots<StatisticsLink> &statisticsSlots() const { return m_state.statisticsSlots; }
    int openScopeWindows() const { return m_state.openScopeWindows; }
    ConfigurationLink *configurationWindow() const { return m_state.configurationWindow; }

    // Hooks the main window sets; each has a harmless default for the headless monitor
    // (an empty function puts the default back).
    // How many windows are open inside the main window.
    void setMdiChildCount(std::function<int()> count);
    int mdiChildCount() const { return m_mdiChildCount(); }
    // A file of the monitor could not be saved (once per file until it saves again);
    // the main window shows it in a message box.
    using FileSaveFailedHandler = std::function<void(const QString &path, const QString &reason)>;
    void setFileSaveFailedHandler(FileSaveFailedHandler handler);
    // The configuration window, when it exists (nullptr when it goes).
    void setConfigurationWindow(ConfigurationLink *window) { m_state.configurationWindow = window; }

    // Window slots: a device list or statistics window takes the first free slot
    // when it opens (-1 when all are taken) and gives it back when it closes. When
    // the main window closes every window inside it, no slot is held any more.
    int openDeviceListSlot(DeviceListLink *window) { return m_state.deviceListSlots.take(window); }
    void closeDeviceListSlot(DeviceListLink *window) { m_state.deviceListSlots.release(window); }
    int openStatisticsSlot(StatisticsLink *window) { return m_state.statisticsSlots.take(window); }
    void closeStatisticsSlot(StatisticsLink *window) { m_state.statisticsSlots.release(window); }
    void releaseAllWindowSlots();

    // Settings the operator changed. Each key is written through to Config.ini at once.
    // The settings dialog's Save: every value in its order, the in-memory copy with them.
    void saveSettingsChoices(const SettingsChoices &choices) override { m_state.settings.storeChoices(choices); }
    // The screen dialog's Save: the scope's font and colours; false when the file
    // could not be written (the values read back are those the file holds).
    bool saveScopeDisplay(const ScopeDisplaySettings &display) override
    {
        return m_state.settings.storeScopeDisplay(display);
    }
    // The values a dialog shows are read from the file again when it opens.
    void reloadScopeDisplay() override { m_state.settings.loadScopeDisplay(); }
    void reloadSounds() override { m_state.settings.loadSounds(); }
    // A scope window closed at this width; the next one opens as wide.
    bool recordScopeWidth(int width) { return m_state.settings.writeInt("Config", "scope_width", width); }
    // One key of Config.ini that no dialog owns (a test or a tool sets it).
    bool setSetting(const QString &section, const QString &key, const QString &value)
    {
        return m_state.settings.write(section, key, value);
    }

    // The tree's commands on the device table (rows as deviceTable() numbers them).
    // The label a device's node shows; a device moved to another group and sub group.
    void setDeviceLabel(int row, const QString &label);
    void setDeviceSubGroup(int row, const QString &subGroup);
    void setDeviceGroup(int row, const QString &group);
    void placeDevice(int row, const QString &group, const QString &subGroup, const QString &label);
    // A device deleted from the tree: its row is emptied, its socket record forgets
    // it (by index: after a wipe the record has no MAC but still names the row's
    // group and sub group). Its detail section goes only when asked.
    void removeDeviceRow(int row);
    void removeDeviceDetail(const QString &mac);

    // A statistics window asks the device of `row` for one port's configuration: the
    // answer of the last request is forgotten first, so the window sees the new one.
    RequestResult requestPortConfiguration(int row, int port);
    // A statistics window shows a port connected or closed: the port's alarm sound
    // plays when that differs from what was announced for it last (kept in the
    // device's socket record `record`).
    enum class PortShown { Other, Connected, Closed };
    void announcePortShown(int record, int port, PortShown shown);
    // A statistics window shows port "nn" of a failed device closed (PORT_LED_nn "01").
    void markPortClosed(const QString &mac, const QString &portText);
    // A scope window's start or stop request to the device of socket record `record`,
    // queued even while the server is closed (it leaves when the sender runs). False
    // when the record has no usable address.
    bool queueScopeRequest(int record, quint8 command, quint8 port);
    // Closing: what waits in the send queue leaves now (at most 1000 requests), while
    // the sender runs.
    void sendQueuedRequests();

signals:
    // The UDP server could not be opened: the port as configured and the system's reason.
    void serverOpenFailed(const QString &port, const QString &reason);
    // A status bar panel's text changed.
    void statusTextChanged(int panel, const QString &text);

    // What listeners without a window hear. Emitted on the one thread, while the
    // datagram or timer that caused them is handled: a listener must be quick and
    // must not open a box.
    // A device went from failed to up or back, as its tree icon does.
    void deviceStateChanged(const QString &mac, bool up, const QDateTime &time);
    // A port's state in a port status report changed: 0 not used, 1 closed, 2 connected
    // (-1 for a state the monitor does not know).
    void portStateChanged(const QString &mac, int port, int state);
    // A port status report of a device was taken in whole, after the portStateChanged
    // of its ports that changed; `changed` holds those changes again, so a listener
    // that wants them all looks the device up once per report, not once per port.
    void portStatusReported(const QString &mac, const PortStateChanges &changed);
    // A device reported the counters of a port (its own 32-bit values).
    void countersReported(const QString &mac, int port, const PortCounters &counters);
    // A device answered a counters clear; port 0 means every port.
    void countersCleared(const QString &mac, int port);
    // A device sent a start packet: it (re)started, its counters begin again.
    void deviceStarted(const QString &mac);
    // A device's row in the table was written from its device information.
    void deviceInfoChanged(const QString &mac);
    // A port reset was asked of a device; `count` is the port's count now.
    void resetRequestCounted(const QString &mac, int port, int count);
    // The engine is about to shut down: the last moment to write the system log
    // and to save what a listener keeps.
    void aboutToShutDown();

protected:
    // The state itself, for a test or benchmark that sets up a situation no datagram
    // or file gives cheaply (a subclass of its own, tests/support/TestEngine.h).
    // Nothing of the monitor derives from the engine.
    EngineState &state() { return m_state; }

private:
    void setStatus(int panel, const QString &text);
    void scheduleDetailFlush();
    void reportProblem(const QString &problem);
    // Reports a failed save of `path` once, and its recovery; returns `saved`.
    bool noteSave(const QString &path, bool saved, const QString &error);
    // Whether a report of `mac` may be kept in the device detail file: the device
    // is in the table, has a section already, or is one of the started ones.
    bool mayKeepDetail(const QString &mac) const;
    void purgeOldLogs();
    // Start-up: the sections an earlier run left for devices that never reported
    // count against the bound of started ones; the oldest beyond it are removed.
    void boundPendingSections();
    QString deviceName(const QString &mac) const;
    DeviceFacts factsOfRow(int row) const;
    // Keeps the state the device-state message gives a device; emits deviceStateChanged.
    void noteDeviceState(const QString &mac, bool up);
    // A datagram of a device in the table arrived now.
    void noteHeard(const QString &mac);

    // Every request to a socket record goes through here (no check of the server).
    bool queueToRecord(int index, quint8 command, quint8 argument);

    MonitorPaths m_paths;
    const Clock &m_clock;
    SoundPlayer &m_sound;
    DeferredBoxPrompter m_prompter;
    EngineState m_state;
    std::function<int()> m_mdiChildCount = [] { return 0; };
    FileSaveFailedHandler m_fileSaveFailed = [](const QString &, const QString &) {};
    QTimer m_startTimer; // StartTimer
    QTimer m_treeTimer;  // TreeTimer
    std::unique_ptr<ReceiveDispatcher> m_dispatcher;
    std::unique_ptr<AliveSupervision> m_alive;
    DeviceTreeLink &m_tree; // loaded, updated and saved by the engine, owned by whoever composes it
    QTimer m_detailFlushTimer;
    QTimer m_deviceListSaveTimer;
    QTimer m_logFlushTimer;
    QString m_status[3];
    Counters m_counters;
    bool m_shutDown = false;
    QSet<QString> m_failingFiles;   // files whose last save failed
    RepeatedLineLimiter m_repeats;  // lines caused by unknown senders
    QDate m_purgedDay;              // the day old logs were last looked for
    QDateTime m_startedAt;
    QHash<QString, DeviceState> m_deviceStates; // devices that were up at some time
    // Devices in the table only: when, and the clock's offset from UTC then, so that
    // reading it back needs no look-up of the time zone (a page asks for 200 at once).
    struct Heard {
        qint64 ms = 0;
        int offsetSeconds = 0;
    };
    QHash<QString, Heard> m_lastHeard;
};
