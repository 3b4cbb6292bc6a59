#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <random>
#include <map>
#include <set>

class Clock;
class SimDevice;

// One simulated device's side of the monitor protocol: its own UDP socket on a
// loopback address, the reports it sends to the monitor configured in the device
// (Corvanel IP and port), and its answers to the monitor's requests. Time comes from
// the injected clock; tick() does whatever is due, so tests drive it directly.
class MonitorAgent : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int reportIntervalMs = 2000; // port status and counters
        int infoIntervalMs = 60000;  // unsolicited device info; 0 = only when asked
        int scopeIntervalMs = 250;   // scope traffic while a scope runs
        int scopeRate = 0;           // scope datagrams a second per port; 0: one exchange per interval
        int rebootMs = 5000;         // silence after a reboot request
        int portReopenMs = 3000;     // a reset port takes its peer back after this
        quint32 counterStart = 0;    // byte counters at power-on
        quint32 counterRate = 0;     // bytes a second each way per connected port; 0: random
    };

    enum class Mode { Off, Running, Silent, Rebooting };

    struct Statistics {
        int framesSent = 0;
        int sendFailures = 0;
        int requestsAnswered = 0;
        int answersDropped = 0;    // by the injected drop share
        int malformedRequests = 0; // not a 4-byte STX..ETX request, or a port the device lacks
        int unknownRequests = 0;
        int ignoredWhileSilent = 0;
        int refusedDestinations = 0; // monitor address outside loopback
    };

    MonitorAgent(SimDevice &device, const Clock &clock, Timing timing, quint32 seed, QObject *parent = nullptr);

    // Binds the device's socket; false with a reason when the address is taken.
    bool open(const QHostAddress &localAddress, quint16 localPort, QString *error);
    QHostAddress localAddress() const;
    quint16 localPort() const;

    // Powers the device on: counters cleared, start packet sent. Until the monitor
    // sends a request, each report interval repeats the start packet.
    void boot();
    // Falls silent: no reports, no answers, until wake() or a restart.
    void silence();
    // Back from silence: announces itself with its device info and reports again.
    // A device in the middle of a reboot boots at once.
    void wake();
    // Goes silent for `silentMs`, then boots again with a start packet.
    void restart(int silentMs);
    // Fails and recovers `times` times: silent for `phaseMs`, then back (announced by
    // its device info) for `phaseMs`, and so on; it stays up after the last recovery.
    void flap(int times, int phaseMs);
    // Ends a flap where it is (the operator took the device over).
    void stopFlapping() { m_flapsLeft = 0; }
    int flapsLeft() const { return m_flapsLeft; }

    // One datagram from the monitor.
    void handleDatagram(const QByteArray &datagram);
    // Sends what is due: the end of a reboot, reports, scope traffic.
    void tick();

    // Share (0..1) of answers to requests that are lost on purpose.
    void setDropShare(double share);
    double dropShare() const { return m_dropShare; }
    // Whether one answer, of this protocol or the configuration tool's, is lost to the
    // drop share (counted in the statistics).
    bool dropsAnswer();

    Mode mode() const { return m_mode; }
    bool monitorKnowsDevice() const { return m_known; }
    const std::set<int> &scopePorts() const { return m_scopePorts; }
    // Ports closed by a reset request, with the time they connect again.
    const std::map<int, qint64> &reopeningPorts() const { return m_reopenAtMs; }
    const Statistics &statistics() const { return m_stats; }
    SimDevice &device() { return m_device; }
    const SimDevice &device() const { return m_device; }
    static QString modeName(Mode mode);

signals:
    // A line describing what the device just did, for --verbose.
    void activity(const QString &line);

private:
    void readPending();
    void sendFrame(quint8 command, quint8 port, const QByteArray &payload = {});
    void answer(quint8 command, quint8 port, const QByteArray &payload = {});
    void sendReports(qint64 now);
    // Exchanges on every running scope port: a request the port sent (0x71) and
    // the reply it received (0x70).
    void sendScopeTraffic(int exchanges = 1);
    QByteArray scopeRequest(int pick);
    QByteArray scopeReply(int pick);
    void simulateTraffic();
    void reopenDuePorts(qint64 now);
    qint64 nowMs() const;
    bool chance(double share);

    SimDevice &m_device;
    const Clock &m_clock;
    Timing m_timing;
    std::mt19937 m_random;
    QUdpSocket m_socket;
    Mode m_mode = Mode::Off;
    bool m_known = false;
    double m_dropShare = 0.0;
    qint64 m_nextReportMs = 0;
    qint64 m_lastInfoMs = 0;
    qint64 m_nextScopeMs = 0;
    qint64 m_scopeSinceMs = 0;  // when the scope rate began
    qint64 m_scopeDatagrams = 0; // sent since then
    qint64 m_wakeAtMs = 0;
    int m_flapsLeft = 0;
    int m_flapPhaseMs = 0;
    qint64 m_flapNextMs = 0; // the next fall or recovery of a flap
    quint32 m_scopeSequence = 0;
    std::set<int> m_scopePorts;
    std::map<int, qint64> m_reopenAtMs;
    QString m_lastRefusedDestination;
    Statistics m_stats;
};
