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

#include <functional>

class Clock;

// The monitor's shared state: the tables, the logs, the server and its sender, and
// the windows registered with the engine. The engine owns it and hands it to the few
// core classes that change it on the engine's behalf (the receive dispatcher and the
// alive supervision); everyone else reads it through the engine's queries and changes
// it through the engine's intent methods.
struct EngineState {
    // What the state needs of its owner.
    struct Hooks {
        std::function<void(const QString &problem)> reportProblem; // a log file cannot be written
        std::function<QString(const QString &mac)> deviceName;     // the name the event log gives a device
        std::function<void(const QString &error)> sendFailed;      // the sender could not send a request
    };

    EngineState(const MonitorPaths &paths, const Clock &clock, const Hooks &hooks)
        : settings(paths.settingsFile),
          detail(paths.deviceDetailFile),
          systemLog(paths.logFolder, clock, hooks.reportProblem),
          eventLog(paths.logFolder, clock, settings.general, hooks.deviceName, hooks.reportProblem),
          sender(sendQueue, server, hooks.sendFailed)
    {
    }

    SettingsStore settings;
    DeviceTable deviceTable;
    SocketTable sockets;
    WindowSlots<DeviceListLink> deviceListSlots;
    WindowSlots<StatisticsLink> statisticsSlots;
    DeviceDetailStore detail;
    SystemLog systemLog;
    EventLog eventLog;
    SendQueue sendQueue;
    UdpServer server;
    TUdpSend sender;
    int openScopeWindows = 0;
    // The configuration window, when it exists.
    ConfigurationLink *configurationWindow = nullptr;
};
