/*
 * Turns device and port state reports into notifications and alert changes. It keeps seventeen
 * records for each MAC: index 0 is the device and 1 to 16 are its ports. deviceChanged,
 * portChanged and portsChanged update a record and pass it to changed(). changed() consults the
 * flap detector first, then opens a failure at once, sets a grace deadline, or closes a failure
 * already told. poll() later acts on expired deadlines, flap settling and reminders, and nextDue()
 * gives the earliest of them. openDown, closeDown, startFlapping and endFlapping keep downOpen,
 * flapping and their since and facts fields in step with the alerts they emit. m_changed and
 * m_scheduleChanged record whether save() or nextDue() output may differ, and the take functions
 * clear them.
 */
#include "monitor/alarms/AlarmPolicy.h"

#include "monitor/alarms/AlarmSettings.h"

#include <QJsonArray>

#include <algorithm>
#include <utility>

namespace {

// Milliseconds since the epoch, the unit the flap detector takes and the saved JSON holds.
qint64 ms(const QDateTime &t) { return t.toMSecsSinceEpoch(); }

// A missing or non-number value gives an invalid QDateTime, which the rest of the code treats as
// not set.
QDateTime fromMs(const QJsonValue &v)
{
    return v.isDouble() ? QDateTime::fromMSecsSinceEpoch(qint64(v.toDouble())) : QDateTime();
}

// An invalid time is saved as JSON null, which fromMs reads back as invalid, so unset times
// survive a save and restore unchanged.
QJsonValue toMs(const QDateTime &t) { return t.isValid() ? QJsonValue(double(ms(t))) : QJsonValue(); }

// The key names must match those factsFrom reads; together they store the facts captured when an
// alert opened.
QJsonObject factsJson(const AlarmDeviceFacts &f)
{
    return {{"mac", f.mac}, {"name", f.name}, {"group", f.group}, {"subgroup", f.subGroup}, {"ip", f.ip}};
}

// A missing or non-object value yields facts with every field empty.
AlarmDeviceFacts factsFrom(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    return {o.value("mac").toString(), o.value("name").toString(), o.value("group").toString(),
            o.value("subgroup").toString(), o.value("ip").toString()};
}

} // namespace

// Converts the settings to milliseconds, so repeatMinutes 5 gives 300000 and downDelaySeconds 30
// gives 30000; the percentages are copied unchanged.
AlarmPolicy::Timing AlarmPolicy::Timing::from(const AlarmSettings &s)
{
    Timing t;
    t.downDelayMs = qint64(s.downDelaySeconds) * 1000;
    t.repeatMs = qint64(s.repeatMinutes) * 60000;
    t.flapWindowMs = qint64(s.flapMinutes) * 60000;
    t.flapHighPercent = s.flapHighPercent;
    t.flapLowPercent = s.flapLowPercent;
    return t;
}

AlarmPolicy::AlarmPolicy(Timing timing, FactsLookup facts) : m_timing(timing), m_facts(std::move(facts)) {}

// Builds the records on the first mention of a MAC, all in state Unknown. The index keeps the
// address of the vector inside the map node, and std::map nodes do not move when other devices are
// inserted, so that pointer stays valid.
AlarmPolicy::Subjects &AlarmPolicy::subjects(const QString &mac)
{
    if (Subjects *known = findSubjects(mac))
        return *known;
    Subjects fresh;
    fresh.reserve(17);
    for (int p = 0; p <= 16; ++p)
        fresh.emplace_back(m_timing, mac, p);
    Subjects &added = m_devices.emplace(mac, std::move(fresh)).first->second;
    m_index.insert(mac, &added);
    return added;
}

// Gives null for a MAC never seen, because QHash::value returns a default-constructed pointer.
AlarmPolicy::Subjects *AlarmPolicy::findSubjects(const QString &mac) { return m_index.value(mac); }

const AlarmPolicy::Subjects *AlarmPolicy::findSubjects(const QString &mac) const { return m_index.value(mac); }

// Unlike subject(), this never creates records, so questions about an unknown device return null
// instead of growing the map.
AlarmPolicy::Subject *AlarmPolicy::find(const QString &mac, int port)
{
    Subjects *all = findSubjects(mac);
    return all ? &(*all)[size_t(port)] : nullptr;
}

const AlarmPolicy::Subject *AlarmPolicy::find(const QString &mac, int port) const
{
    const Subjects *all = findSubjects(mac);
    return all ? &(*all)[size_t(port)] : nullptr;
}

// Prefers the live facts from the lookup. When the device is gone from it, this falls back to the
// facts stored when the alert opened. When nothing was ever stored, it returns facts holding only
// the MAC.
AlarmDeviceFacts AlarmPolicy::factsOf(const Subject &s, const AlarmDeviceFacts &fallback) const
{
    if (std::optional<AlarmDeviceFacts> f = m_facts(s.mac))
        return *f;
    if (!fallback.mac.isEmpty())
        return fallback;
    AlarmDeviceFacts bare;
    bare.mac = s.mac;
    return bare;
}

// Ports may alarm only when the device record exists, is up, has no pending grace, is not flapping
// and is not relearning after a start or recovery.
bool AlarmPolicy::portsMayAlarm(const QString &mac) const
{
    const Subject *d = find(mac, 0);
    return d && portsMayAlarm(*d);
}

bool AlarmPolicy::portsMayAlarm(const Subject &d)
{
    return d.state == State::Up && !d.pendingDownAt && !d.flap.flapping() && !d.relearning;
}

// One 180th of the flap window but at least one second: a 15-minute window (900000 ms) gives 5000
// ms, and a 2-minute window gives 666 ms, which is raised to 1000.
qint64 AlarmPolicy::settleStepMs() const { return std::max<qint64>(1000, m_timing.flapWindowMs / 180); }

// n.up reads the subject's state at the moment of the call, so callers set the state before
// building the notification.
Notification AlarmPolicy::base(AlarmEvent event, const Subject &s, const QDateTime &time, const AlarmDeviceFacts &facts) const
{
    Notification n;
    n.event = event;
    n.device = facts;
    n.port = s.port;
    n.time = time;
    n.up = s.state == State::Up;
    return n;
}

// Port 0 gives the device kinds and every other port the port kinds. endsAt is filled only for a
// resolving change, so a firing alert carries no end time.
AlertChange AlarmPolicy::alert(const Subject &s, bool flapping, bool firing, const QDateTime &startsAt,
                               const QDateTime &endsAt, const AlarmDeviceFacts &facts) const
{
    AlertChange a;
    if (s.port == 0)
        a.kind = flapping ? AlertChange::Kind::DeviceFlapping : AlertChange::Kind::DeviceDown;
    else
        a.kind = flapping ? AlertChange::Kind::PortFlapping : AlertChange::Kind::PortDown;
    a.port = s.port;
    a.firing = firing;
    a.startsAt = startsAt;
    if (!firing)
        a.endsAt = endsAt;
    a.device = facts;
    return a;
}

// Closes each port's open down and flap alerts at the device's event time, using the facts stored
// when each alert opened, and drops pending grace periods. The port states are kept, so later
// reports still compare against them.
void AlarmPolicy::coverPorts(const QString &mac, const QDateTime &at, QList<AlertChange> &alerts)
{
    Subjects *all = findSubjects(mac);
    if (!all)
        return;
    for (size_t port = 1; port < all->size(); ++port) {
        Subject &p = (*all)[port];
        p.pendingDownAt.reset();
        if (p.downOpen) {
            alerts << alert(p, false, false, p.downSince, at, p.downFacts);
            p.downOpen = false;
        }
        if (p.flap.flapping()) {
            alerts << alert(p, true, false, p.flapSince, at, p.flapFacts);
            // Resets the detector with an empty change list and flapping off.
            p.flap.restore({}, false);
        }
    }
}

// The failure is dated from the state change (s.since), not from now, so a failure told after a 30
// s grace still shows its real start. Reminders are armed only for devices. A device failure also
// closes its ports' alerts in the same notification.
Notification AlarmPolicy::openDown(Subject &s, const QDateTime &now)
{
    const AlarmDeviceFacts facts = factsOf(s, s.downFacts);
    s.downOpen = true;
    s.downSince = s.since;
    s.downFacts = facts;
    if (s.port == 0 && m_timing.repeatMs > 0)
        s.nextReminder = now.addMSecs(m_timing.repeatMs);
    m_scheduleChanged = true;
    Notification n = base(s.port == 0 ? AlarmEvent::DeviceDown : AlarmEvent::PortDown, s, s.since, facts);
    n.alerts << alert(s, false, true, s.downSince, {}, facts);
    if (s.port == 0)
        coverPorts(s.mac, s.since, n.alerts);
    m_changed = true;
    return n;
}

// The resolving alert uses the facts stored at opening, so it matches the firing alert it closes;
// downSeconds never goes below 0.
Notification AlarmPolicy::closeDown(Subject &s, const QDateTime &at)
{
    Notification n = base(s.port == 0 ? AlarmEvent::DeviceUp : AlarmEvent::PortUp, s, at, factsOf(s, s.downFacts));
    n.downSeconds = std::max<qint64>(0, s.downSince.secsTo(at));
    n.alerts << alert(s, false, false, s.downSince, at, s.downFacts);
    s.downOpen = false;
    m_changed = true;
    m_scheduleChanged = true;
    return n;
}

// Flapping takes over from the grace period, so a pending failure is dropped. A device's flapping
// also closes its ports' alerts.
Notification AlarmPolicy::startFlapping(Subject &s, const QDateTime &at)
{
    const AlarmDeviceFacts facts = factsOf(s, s.flapFacts);
    s.pendingDownAt.reset();
    s.flapSince = at;
    s.flapFacts = facts;
    Notification n = base(AlarmEvent::FlappingStart, s, at, facts);
    n.alerts << alert(s, true, true, at, {}, facts);
    if (s.port == 0)
        coverPorts(s.mac, at, n.alerts);
    m_changed = true;
    m_scheduleChanged = true;
    return n;
}

// Whenever the subject is still down at the end, downSeconds is filled and a device's reminder is
// rearmed from now. This holds whether the failure was open before or is opened here with the live
// facts.
Notification AlarmPolicy::endFlapping(Subject &s, const QDateTime &now)
{
    const AlarmDeviceFacts facts = factsOf(s, s.flapFacts);
    Notification n = base(AlarmEvent::FlappingEnd, s, now, facts);
    n.alerts << alert(s, true, false, s.flapSince, now, s.flapFacts);
    // It ends in the state it is in: a failure it covered closes when it is up,
    // and a failure it ends in is open from now on, with its reminders.
    if (s.state == State::Up && s.downOpen) {
        n.alerts << alert(s, false, false, s.downSince, now, s.downFacts);
        s.downOpen = false;
    } else if (s.state == State::Down && !s.downOpen) {
        s.downOpen = true;
        s.downSince = s.since;
        s.downFacts = facts;
        n.alerts << alert(s, false, true, s.downSince, {}, facts);
    }
    if (s.state == State::Down) {
        n.downSeconds = std::max<qint64>(0, s.downSince.secsTo(now));
        if (s.port == 0 && m_timing.repeatMs > 0)
            s.nextReminder = now.addMSecs(m_timing.repeatMs);
    }
    m_changed = true;
    m_scheduleChanged = true;
    return n;
}

// Each change goes to the flap detector first. When that change starts flapping, the flapping
// notification replaces any failure or recovery handling, and while flapping nothing else is told.
// Otherwise a down opens at once when there is no delay, or sets a deadline of at + downDelayMs
// for poll(). An up within the grace cancels the deadline silently, and an up after a told failure
// closes it.
void AlarmPolicy::changed(Subject &s, State state, const QDateTime &at, qint64 atMs, QList<Notification> &out)
{
    const bool up = state == State::Up;
    if (s.flap.change(atMs) == FlapDetector::Turn::Started) {
        out << startFlapping(s, at);
        return;
    }
    // A device's changes are worth a save; a port's are kept with the next one.
    m_changed = m_changed || (s.port == 0 && s.flap.enabled());
    if (s.flap.flapping())
        return;
    if (!up) {
        if (m_timing.downDelayMs <= 0) {
            out << openDown(s, at);
        } else {
            s.pendingDownAt = at.addMSecs(m_timing.downDelayMs);
            m_changed = true;
            m_scheduleChanged = true;
        }
    } else if (s.pendingDownAt) {
        s.pendingDownAt.reset(); // back within the grace: nothing to tell
        m_changed = true;
        m_scheduleChanged = true;
    } else if (s.downOpen) {
        out << closeDown(s, at);
    }
}

// A repeat of the same state is ignored. From Unknown, a first up only records the state, while a
// first down still goes through changed() and can be told. Every up marks the device as relearning
// until portReportTaken(), which holds back port alarms meanwhile.
QList<Notification> AlarmPolicy::deviceChanged(const QString &mac, bool up, const QDateTime &at)
{
    Subject &d = subject(mac, 0);
    const State state = up ? State::Up : State::Down;
    if (d.state == state)
        return {};
    const bool first = d.state == State::Unknown;
    d.state = state;
    d.since = at;
    m_changed = true;
    if (up) {
        d.relearning = true;
    } else {
        // A device that is down reports no ports; a failure of one that was pending
        // is the device's own now.
        forgetPendingPorts(mac);
    }
    if (first && up)
        return {}; // the first sign of it since start-up, not a recovery
    QList<Notification> out;
    changed(d, state, at, ms(at), out);
    return out;
}

// Ports outside 1 to 16 are ignored without creating records; a valid port creates the device's
// records on first mention.
QList<Notification> AlarmPolicy::portChanged(const QString &mac, int port, int stateCode, const QDateTime &at)
{
    QList<Notification> out;
    if (port >= 1 && port <= 16)
        portChanged(subjects(mac), port, stateCode, at, ms(at), out);
    return out;
}

// The changes are handled in order and share one look-up and one millisecond timestamp; each
// port's notifications are appended to the same list.
QList<Notification> AlarmPolicy::portsChanged(const QString &mac, const PortStateChanges &changes, const QDateTime &at)
{
    QList<Notification> out;
    if (changes.isEmpty())
        return out;
    Subjects &all = subjects(mac); // once for the report: it may change all sixteen
    const qint64 atMs = ms(at);
    for (const PortStateChanges::Change &c : changes)
        if (c.port >= 1 && c.port <= 16)
            portChanged(all, c.port, c.state, at, atMs, out);
    return out;
}

// Code 2 means up, 1 means down, and anything else takes the port out of supervision. A port's
// first known state is only recorded. While the device forbids port alarms, changes update the
// state silently, except that an up closes a failure already told.
void AlarmPolicy::portChanged(Subjects &all, int port, int stateCode, const QDateTime &at, qint64 atMs,
                              QList<Notification> &out)
{
    Subject &p = all[size_t(port)];
    if (stateCode != 1 && stateCode != 2) {
        // Not used (or not known): out of supervision; what was open about it closes
        // without a word.
        if (p.downOpen || p.pendingDownAt || p.flap.flapping())
            m_changed = m_scheduleChanged = true;
        p.state = State::Unknown;
        p.pendingDownAt.reset();
        p.downOpen = false;
        p.flap.restore({}, false);
        return;
    }
    const State state = stateCode == 2 ? State::Up : State::Down;
    if (p.state == state)
        return;
    const bool first = p.state == State::Unknown;
    p.state = state;
    p.since = at;
    if (first)
        return;
    if (!portsMayAlarm(all.front())) {
        // The device's state says it all. A port whose failure was told and that
        // connects again is still told, so no told failure stays open.
        m_scheduleChanged = m_scheduleChanged || p.pendingDownAt.has_value();
        p.pendingDownAt.reset();
        if (state == State::Up && p.downOpen && !p.flap.flapping())
            out << closeDown(p, at);
        return;
    }
    changed(p, state, at, atMs, out);
}

// Fills in only a port still Unknown, so a state learned from reports or restore is not
// overwritten; codes other than 1 and 2 leave it Unknown.
void AlarmPolicy::knowPort(const QString &mac, int port, int stateCode)
{
    if (port < 1 || port > 16)
        return;
    Subject &p = subject(mac, port);
    if (p.state == State::Unknown)
        p.state = stateCode == 2 ? State::Up : stateCode == 1 ? State::Down : State::Unknown;
}

// After a start, ports are held back until the next whole port report: relearning blocks port
// alarms, and pending port failures are dropped.
void AlarmPolicy::deviceStarted(const QString &mac)
{
    subject(mac, 0).relearning = true;
    forgetPendingPorts(mac);
}

// Only grace deadlines go; failures already told stay open. The schedule flag is raised only if a
// deadline was actually dropped.
void AlarmPolicy::forgetPendingPorts(const QString &mac)
{
    Subjects *all = findSubjects(mac);
    if (!all)
        return;
    for (size_t port = 1; port < all->size(); ++port) {
        m_scheduleChanged = m_scheduleChanged || (*all)[port].pendingDownAt.has_value();
        (*all)[port].pendingDownAt.reset();
    }
}

// Ends relearning, so the next port change may alarm again; this call itself never produces
// notifications.
QList<Notification> AlarmPolicy::portReportTaken(const QString &mac, const QDateTime &)
{
    if (Subject *d = find(mac, 0))
        d->relearning = false;
    return {};
}

// Visits devices in MAC order, each device before its ports, so the notifications come out in a
// stable order.
QList<Notification> AlarmPolicy::poll(const QDateTime &now)
{
    QList<Notification> out;
    m_scheduleChanged = true; // the caller asks nextDue() after a poll anyway
    for (auto &[mac, subjects] : m_devices)
        for (Subject &s : subjects)
            pollOne(s, now, out);
    return out;
}

// Three checks run in order. An expired grace deadline is always dropped, but it opens the failure
// only if the subject is still down, not flapping and not yet told, and, for a port, only if its
// device allows port alarms. Next, a flapping subject is asked whether it has settled. Last, a
// device's due reminder fires and is rescheduled from now, so a late poll does not bunch
// reminders.
void AlarmPolicy::pollOne(Subject &s, const QDateTime &now, QList<Notification> &out)
{
    if (s.pendingDownAt && *s.pendingDownAt <= now) {
        s.pendingDownAt.reset();
        m_changed = true;
        if (s.state == State::Down && !s.flap.flapping() && !s.downOpen && (s.port == 0 || portsMayAlarm(s.mac)))
            out << openDown(s, now);
    }
    if (s.flap.flapping() && s.flap.settle(ms(now)) == FlapDetector::Turn::Ended)
        out << endFlapping(s, now);
    if (s.port == 0 && s.downOpen && s.state == State::Down && !s.flap.flapping() && m_timing.repeatMs > 0
        && s.nextReminder.isValid() && s.nextReminder <= now) {
        s.nextReminder = now.addMSecs(m_timing.repeatMs);
        m_changed = true;
        const std::optional<AlarmDeviceFacts> facts = m_facts(s.mac);
        if (!facts) {
            s.downOpen = false; // the device left the table: nobody to remind of
            return;
        }
        Notification n = base(AlarmEvent::Reminder, s, now, *facts);
        n.downSeconds = std::max<qint64>(0, s.downSince.secsTo(now));
        // The reminder repeats the firing alert with the original start and the facts stored at
        // opening.
        n.alerts << alert(s, false, true, s.downSince, {}, s.downFacts);
        out << n;
    }
}

// Gives the earliest of the pending deadlines, one settle step from now for each flapping subject,
// and the reminder times of told device failures. Invalid times are skipped, and with none the
// result is empty.
std::optional<QDateTime> AlarmPolicy::nextDue(const QDateTime &now) const
{
    std::optional<QDateTime> due;
    auto consider = [&due](const QDateTime &t) {
        if (t.isValid() && (!due || t < *due))
            due = t;
    };
    for (const auto &[mac, subjects] : m_devices) {
        for (const Subject &s : subjects) {
            if (s.pendingDownAt)
                consider(*s.pendingDownAt);
            if (s.flap.flapping())
                consider(now.addMSecs(settleStepMs()));
            if (s.port == 0 && s.downOpen && s.state == State::Down && !s.flap.flapping() && m_timing.repeatMs > 0)
                consider(s.nextReminder);
        }
    }
    return due;
}

// Returns 0 for a device or port it does not know.
double AlarmPolicy::flapSharePercent(const QString &mac, int port, const QDateTime &at) const
{
    const Subject *s = find(mac, port);
    return s ? s->flap.sharePercent(ms(at)) : 0.0;
}

bool AlarmPolicy::flapping(const QString &mac, int port) const
{
    const Subject *s = find(mac, port);
    return s && s->flap.flapping();
}

// Only the device records at index 0 are checked; after restore() this includes the devices saved
// as up.
QStringList AlarmPolicy::devicesUp() const
{
    QStringList out;
    for (const auto &[mac, subjects] : m_devices)
        if (subjects.front().state == State::Up)
            out << mac;
    return out;
}

// Returns the flag and clears it, so each change is reported once.
bool AlarmPolicy::takeChanged() { return std::exchange(m_changed, false); }

bool AlarmPolicy::takeScheduleChanged() { return std::exchange(m_scheduleChanged, false); }

// Walks the devices in MAC order; the version key tags the layout that restore() reads.
QJsonObject AlarmPolicy::save() const
{
    QJsonArray saved;
    for (const auto &[mac, subjects] : m_devices) {
        for (const Subject &s : subjects)
            saveOne(s, saved);
    }
    return {{"version", 1}, {"subjects", saved}};
}

// A record is skipped when it has nothing to carry over: no told failure, no grace, no flapping
// and no flap history. Devices that are up are always saved, so devicesUp() survives a restart.
// The flapping, down and pending_down parts are written only when set, and restore() reads their
// absence as off.
void AlarmPolicy::saveOne(const Subject &s, QJsonArray &saved) const
{
    const bool deviceUp = s.port == 0 && s.state == State::Up;
    if (!deviceUp && !s.downOpen && !s.pendingDownAt && !s.flap.flapping() && !s.flap.hasChanges())
        return;
    QJsonArray changes;
    for (qint64 at : s.flap.changes())
        changes << double(at);
    QJsonObject o{{"mac", s.mac},
                  {"port", s.port},
                  {"state", s.state == State::Up ? "up" : s.state == State::Down ? "down" : ""},
                  {"since", toMs(s.since)},
                  {"changes", changes}};
    if (s.flap.flapping())
        o.insert("flapping", QJsonObject{{"since", toMs(s.flapSince)}, {"facts", factsJson(s.flapFacts)}});
    if (s.downOpen)
        o.insert("down", QJsonObject{{"since", toMs(s.downSince)},
                                     {"facts", factsJson(s.downFacts)},
                                     {"next_reminder", toMs(s.nextReminder)}});
    if (s.pendingDownAt)
        o.insert("pending_down", toMs(*s.pendingDownAt));
    saved << o;
}

// Entries with an empty MAC or a port outside 0 to 16 are skipped; any other entry creates its
// records. A present flapping or down object means on. The schedule flag is raised because
// restored deadlines and flapping change nextDue().
void AlarmPolicy::restore(const QJsonObject &saved)
{
    for (const QJsonValue &v : saved.value("subjects").toArray()) {
        const QJsonObject o = v.toObject();
        const QString mac = o.value("mac").toString();
        const int port = o.value("port").toInt(-1);
        if (mac.isEmpty() || port < 0 || port > 16)
            continue;
        Subject &s = subject(mac, port);
        const QString state = o.value("state").toString();
        s.state = state == QLatin1String("up") ? State::Up : state == QLatin1String("down") ? State::Down : State::Unknown;
        s.since = fromMs(o.value("since"));
        QList<qint64> changes;
        for (const QJsonValue &c : o.value("changes").toArray())
            if (c.isDouble())
                changes << qint64(c.toDouble());
        const QJsonObject flapping = o.value("flapping").toObject();
        s.flap.restore(changes, !flapping.isEmpty());
        s.flapSince = fromMs(flapping.value("since"));
        s.flapFacts = factsFrom(flapping.value("facts"));
        const QJsonObject down = o.value("down").toObject();
        s.downOpen = !down.isEmpty();
        s.downSince = fromMs(down.value("since"));
        s.downFacts = factsFrom(down.value("facts"));
        s.nextReminder = fromMs(down.value("next_reminder"));
        const QDateTime pending = fromMs(o.value("pending_down"));
        if (pending.isValid())
            s.pendingDownAt = pending;
        // A failure that was told or pending stays a failure until the device says otherwise.
        if ((s.downOpen || s.pendingDownAt) && s.state == State::Unknown)
            s.state = State::Down;
        // A record saved without a valid since falls back to the failure's start time.
        if (!s.since.isValid())
            s.since = s.downSince;
    }
    m_scheduleChanged = true;
}
