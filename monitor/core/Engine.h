#pragma once

#include "common/RootFolder.h"
#include "monitor/core/DeviceDetailStore.h"
#include "monitor/core/DeviceTable.h"
#include "monitor/core/EventLog.h"
#include "monitor/core/SendQueue.h"
#include "monitor/core/SettingsStore.h"
#include "monitor/core/SocketTable.h"
#include "monitor/core/SystemLog.h"
#include "monitor/core/TUdpSend.h"
#include "monitor/core/UdpServer.h"
#include "monitor/core/WindowLinks.h"
#include "monitor/core/WindowSlots.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class Clock;
class Prompter;
class SoundPlayer;
class ReceiveDispatcher;
class AliveSupervision;
class TreeUpdate;

// The monitor's engine: it owns the tables, files, logs, the UDP server, the send
// queue and the timers, runs the start-up and shutdown sequences, and handles every
// datagram. Windows sit on top of it and reach it through its public members; it
// reaches them only through the link interfaces of WindowLinks.h and a few hooks.
// Everything runs on the one GUI thread, so nothing here is locked.
class Engine : public QObject {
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
    // section in the detail file made for them.
    static constexpr int MaxPendingStarts = 256;

    // What a window's request to a device came to.
    enum class RequestResult { Queued, ServerInactive, NoAddress };

    Engine(const MonitorPaths &paths, const Clock &clock, SoundPlayer &sound, Prompter &prompter,
           QObject *parent = nullptr);
    ~Engine() override;

    // The start-up sequence: tables, settings, logs, device list, tree, timers.
    // StartTimer opens the server 200 ms later on the event loop.
    void startUp();
    // StartTimer's handler: opens the UDP server on the configured port and starts
    // the sender. False (and "Network check please.") when the port cannot be opened.
    bool StartTimerTimer();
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

    // Timers of the main window; public so tests drive them directly.
    void CheckTimerTimer();
    void AliveRcvChkTimerTimer();
    void TreeTimerTimer();
    // Every second: the logs are flushed; on a new day old log files are deleted.
    void LogTimerTimer();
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
    // A reset of `port` (1 to 16) was asked of the device with this detail section:
    // the monitor counts the resets it asked for, the device does not report them.
    void countResetRequest(const QString &section, int port);
    // A scope window opened for the device of socket record `slot`, or closed. Only
    // the window registered in a record unregisters it; the open count follows.
    void registerScope(int slot, ScopeLink *scope);
    void unregisterScope(int slot, ScopeLink *scope);

    // Starts and stops the tree update (TreeTimer), with the status text.
    void startTreeUpdate();
    void stopTreeUpdate();
    bool treeUpdateRunning() const { return TreeTimer.isActive(); }

    // Writes the device list file, the tree file and the device detail file now.
    // A file that cannot be written keeps its old text; the failure is reported
    // once (system log, standard error, fileSaveFailed) until a save succeeds again.
    bool saveDeviceList();
    bool saveTree();
    void flushDetail();
    // The files whose last save failed, sorted. After shutdown(): the files the monitor
    // ends without (it has said so in the system log and on standard error).
    QStringList unsavedFiles() const;

    void log(const QString &line) { systemLog.write(line); }
    const Counters &counters() const { return m_counters; }
    const MonitorPaths &paths() const { return m_paths; }
    const Clock &clock() const { return m_clock; }
    Prompter &prompter() { return m_prompter; }
    bool serverActive() const { return server.isActive(); }
    // Text of a status bar panel as last set (0 address, 1 port, 2 tree update).
    QString statusText(int panel) const;

    // Hooks the main window sets; each has a harmless default for the headless monitor.
    std::function<int()> mdiChildCount = [] { return 0; };
    // A file of the monitor could not be saved (once per file until it saves again);
    // the main window shows it in a message box.
    std::function<void(const QString &path, const QString &reason)> fileSaveFailed = [](const QString &, const QString &) {};
    // The configuration window, when it exists.
    ConfigurationLink *configurationWindow = nullptr;

    // State shared by all windows.
    SettingsStore settings;
    DeviceTable deviceTable;
    SocketTable sockets;
    WindowSlots<DeviceListLink> deviceListSlots;
    WindowSlots<StatisticsLink> statisticsSlots;
    DeviceDetailStore detail;
    SystemLog systemLog;
    EventLog eventLog;
    DeviceTreeModel tree;
    SendQueue sendQueue;
    UdpServer server;
    TUdpSend sender;
    int openScopeWindows = 0;

    // Alive scheduler state. Row r of a sweep is due 10 ms × r after sweepStart.
    int aliveCounter = 0;
    int sweepPosition = 0;
    QDateTime sweepStart;
    int treeStopCounter = 0;

    QTimer StartTimer;
    QTimer TreeTimer;
    QTimer CheckTimer;
    QTimer AliveRcvChkTimer;

signals:
    // The UDP server could not be opened: the port as configured and the system's reason.
    void serverOpenFailed(const QString &port, const QString &reason);
    // A status bar panel's text changed.
    void statusTextChanged(int panel, const QString &text);
    // A device node should be made visible (parents expanded, scrolled to).
    void revealNode(const QModelIndex &index);

private:
    friend class ReceiveDispatcher;
    friend class AliveSupervision;
    void setStatus(int panel, const QString &text);
    void scheduleDetailFlush();
    void reportProblem(const QString &problem);
    // Reports a failed save of `path` once, and its recovery; returns `saved`.
    bool noteSave(const QString &path, bool saved, const QString &error);
    // Whether a report of `mac` may be kept in the device detail file: the device
    // is in the table, has a section already, or is one of the started ones.
    bool mayKeepDetail(const QString &mac) const;
    void dropUnknownReport(const QString &mac);
    void purgeOldLogs();
    QString deviceName(const QString &mac) const;

    MonitorPaths m_paths;
    const Clock &m_clock;
    SoundPlayer &m_sound;
    Prompter &m_prompter;
    std::unique_ptr<ReceiveDispatcher> m_dispatcher;
    std::unique_ptr<AliveSupervision> m_alive;
    std::unique_ptr<TreeUpdate> m_treeUpdate;
    QTimer m_detailFlushTimer;
    QTimer m_logFlushTimer;
    QString m_status[3];
    Counters m_counters;
    bool m_shutDown = false;
    QSet<QString> m_failingFiles;   // files whose last save failed
    QSet<QString> m_pendingStarts;  // started, no information yet; at most MaxPendingStarts
    QDate m_purgedDay;              // the day old logs were last looked for
};
