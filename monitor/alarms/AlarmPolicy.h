#pragma once

#include "monitor/alarms/FlapDetector.h"
#include "monitor/alarms/Notification.h"
#include "monitor/core/PortStateChanges.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <map>
#include <vector>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct AlarmSettings;

// Decides which state changes of devices and ports become notifications: the grace
// before a failure is told, reminders while a device stays down, flap suppression,
// and the hygiene between a device and its ports. It keeps no clock and no timer:
// each call says what time it is, and nextDue() says when poll() has work.
//
// A device's first "up" after start-up and a port's first report only tell the
// policy where things stand. Every failure that is told is closed later by its
// recovery, by the end of flapping, or (for a port) by its device's failure, which
// says it all: while a device is down, restarting or flapping, its ports' failures
// are not told, and the first port report after its start or recovery is taken as
// the new starting point.
class AlarmPolicy {
public:
    struct Timing {
        qint64 downDelayMs = 0;
        qint64 repeatMs = 0;               // 0: no reminders
        qint64 flapWindowMs = 15 * 60000;  // 0: no flap suppression
        double flapHighPercent = 30;
        double flapLowPercent = 15;

        static Timing from(const AlarmSettings &settings);
    };
    using FactsLookup = std::function<std::optional<AlarmDeviceFacts>(const QString &mac)>;

    AlarmPolicy(Timing timing, FactsLookup facts);
    // Its index points into its own records.
    AlarmPolicy(const AlarmPolicy &) = delete;
    AlarmPolicy &operator=(const AlarmPolicy &) = delete;

    QList<Notification> deviceChanged(const QString &mac, bool up, const QDateTime &at);
    // state: 0 not used, 1 closed (down), 2 connected (up), -1 unknown.
    QList<Notification> portChanged(const QString &mac, int port, int state, const QDateTime &at);
    // The changes of one port status report, as portChanged() for each in turn.
    QList<Notification> portsChanged(const QString &mac, const PortStateChanges &changes, const QDateTime &at);
    // Where a port stood when the notifier started; tells nothing.
    void knowPort(const QString &mac, int port, int state);
    // The device sent a start packet: its ports start again.
    void deviceStarted(const QString &mac);
    // A port status report of the device was taken whole.
    QList<Notification> portReportTaken(const QString &mac, const QDateTime &at);

    // Grace periods that ran out, reminders, flapping that ended.
    QList<Notification> poll(const QDateTime &now);
    // When poll() next has something to do; nothing when it has none.
    std::optional<QDateTime> nextDue(const QDateTime &now) const;

    // What must survive a restart: told failures, flapping, pending grace periods, the
    // changes that weigh in the flap share, and which devices were up.
    QJsonObject save() const;
    void restore(const QJsonObject &saved);
    // Whether what save() gives changed since the last call.
    bool takeChanged();
    // Whether what nextDue() gives may have changed since the last call.
    bool takeScheduleChanged();
    // The devices it holds as up (after restore(): those that were up when saved).
    QStringList devicesUp() const;

    // While flapping, the share is looked at this often.
    qint64 settleStepMs() const;
    double flapSharePercent(const QString &mac, int port, const QDateTime &at) const;
    bool flapping(const QString &mac, int port = 0) const;

private:
    enum class State { Unknown, Up, Down };
    struct Subject {
        Subject(const Timing &t, const QString &mac, int port)
            : port(port), flap(t.flapWindowMs, t.flapHighPercent, t.flapLowPercent), mac(mac) {}
        // What every state change reads or writes comes first, together: a port status
        // report may change the ports of hundreds of devices a second.
        int port = 0;
        State state = State::Unknown;
        bool downOpen = false;   // receivers were told it is down
        bool relearning = false; // devices: their next port report only sets the ports
        QDateTime since;
        std::optional<QDateTime> pendingDownAt; // told then, unless it recovers first
        FlapDetector flap;
        // What telling and saving need.
        QString mac;
        QDateTime flapSince;
        AlarmDeviceFacts flapFacts;
        QDateTime downSince;
        AlarmDeviceFacts downFacts;
        QDateTime nextReminder;
    };

    // A device (index 0) and its 16 ports.
    using Subjects = std::vector<Subject>;

    Subjects &subjects(const QString &mac);
    Subjects *findSubjects(const QString &mac);
    const Subjects *findSubjects(const QString &mac) const;
    Subject &subject(const QString &mac, int port) { return subjects(mac)[size_t(port)]; }
    Subject *find(const QString &mac, int port);
    const Subject *find(const QString &mac, int port) const;
    AlarmDeviceFacts factsOf(const Subject &s, const AlarmDeviceFacts &fallback) const;
    bool portsMayAlarm(const QString &mac) const;
    static bool portsMayAlarm(const Subject &device);
    void forgetPendingPorts(const QString &mac);
    void pollOne(Subject &s, const QDateTime &now, QList<Notification> &out);
    void saveOne(const Subject &s, QJsonArray &saved) const;

    // `atMs` is `at` in milliseconds since the epoch, worked out once for a run of changes.
    void portChanged(Subjects &all, int port, int stateCode, const QDateTime &at, qint64 atMs, QList<Notification> &out);
    void changed(Subject &s, State state, const QDateTime &at, qint64 atMs, QList<Notification> &out);
    Notification openDown(Subject &s, const QDateTime &now);
    Notification closeDown(Subject &s, const QDateTime &at);
    Notification startFlapping(Subject &s, const QDateTime &at);
    Notification endFlapping(Subject &s, const QDateTime &now);
    // A device's failure or flapping covers its ports: their alerts close with it.
    void coverPorts(const QString &mac, const QDateTime &at, QList<AlertChange> &alerts);
    Notification base(AlarmEvent event, const Subject &s, const QDateTime &time, const AlarmDeviceFacts &facts) const;
    AlertChange alert(const Subject &s, bool flapping, bool firing, const QDateTime &startsAt, const QDateTime &endsAt,
                      const AlarmDeviceFacts &facts) const;

    Timing m_timing;
    FactsLookup m_facts;
    std::map<QString, Subjects> m_devices; // ordered, so notifications of one poll come in a stable order
    // The same records by address, for the changes that come one port at a time: a hash
    // look-up instead of a walk of string comparisons down the map (its nodes stay put).
    QHash<QString, Subjects *> m_index;
    bool m_changed = false;
    bool m_scheduleChanged = false;
};
