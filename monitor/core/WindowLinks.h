#pragma once

#include <QByteArray>
#include <QString>

// How the engine reaches the monitor's windows without knowing them. Each window
// that the engine must talk to implements one of these and registers itself (in a
// window slot, a socket record or the engine). The message numbers the windows
// answer to are kept as constants so a reader can follow them.
namespace WindowMessage {
constexpr int DeviceState = 0x464;      // main window: tree icon and alarm sound
constexpr int CloseRequest = 0x465;     // statistics and device list windows close themselves
constexpr int ScopeData = 0x466;        // scope window: data as hex text
constexpr int PortConfigShow = 0x467;   // configuration window: show the port configuration
constexpr int DeviceFailed = 0x469;     // statistics window: mark every port closed
constexpr int PortConfigNotice = 0x46B; // statistics window: show that port's configuration
constexpr int DeviceInfoShow = 0x46C;   // configuration window: show the device information
constexpr int ScopeAlive = 0x46D;       // main window: send an alive request for the scope
} // namespace WindowMessage

// Alive-state codes carried by the device-state message.
namespace AliveState {
constexpr int LED_OK = 4;
constexpr int LED_FAIL = 5;
constexpr int LED_OK_REFRESH = 40;
constexpr int LED_FAIL_REFRESH = 50;
} // namespace AliveState

// A window that the engine may ask to close (message 0x465 with lParam 1).
class ClosableLink {
public:
    virtual ~ClosableLink() = default;
    virtual void closeRequest() = 0;
};

// A port statistics window, registered in a statistics slot.
class StatisticsLink : public ClosableLink {
public:
    virtual QString mac() const = 0;
    // True while the window waits for a port configuration it asked for.
    virtual bool collectingDetails() const = 0;
    // 0x46B: the configuration of `port` was stored; show it.
    virtual void portConfigArrived(int port) = 0;
    // 0x469: the device failed; show every listed port as closed.
    virtual void deviceFailed(const QString &mac) = 0;
    // The window caption, "Statistics %s/%s(%s)".
    virtual QString caption() const = 0;
    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;
};

// A device list window, registered in a device list slot.
class DeviceListLink : public ClosableLink {};

// A scope window, registered in its device's socket record.
class ScopeLink {
public:
    virtual ~ScopeLink() = default;
    // The window's `Running` flag: between Start and Stop.
    virtual bool running() const = 0;
    // 0x466: scope data as upper-case hex text; sent = true for data the port sent.
    virtual void scopeData(const QString &hexText, bool sent) = 0;
};

// The device configuration window (one per process). It takes only the answers of
// the device it shows: another device's report is handled as if it did not wait.
class ConfigurationLink {
public:
    virtual ~ConfigurationLink() = default;
    // The MAC text of the device the window shows.
    virtual QString mac() const = 0;
    // The waiting flag: the window is collecting a configuration.
    virtual bool collecting() const = 0;
    // The port number the window asked for.
    virtual int requestedPort() const = 0;
    // 0x467: the text is put into the window's port-configuration buffer, then shown.
    virtual void portConfigArrived(const QString &text) = 0;
    // 0x46C: the device-info payload as the device sent it, with ";" between items.
    // The window converts each item on its own (a name cut inside a character does
    // not make the whole answer byte-by-byte text).
    virtual void deviceInfoArrived(const QByteArray &payload) = 0;
};
