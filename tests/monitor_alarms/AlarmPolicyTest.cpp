/*
 * Unit tests for AlarmPolicy on its own, with no engine, files or network: each test feeds device
 * up/down changes, port state reports and polls at chosen instants and checks the notifications
 * that come back, the next due time and the saved state. The fixture keeps a table of known
 * devices, which the policy reads through a lookup callback, and a time origin t0 that every
 * instant is an offset from. The helpers gather every returned notification into `all`, so a test
 * can check one call and the whole history. pollUntil follows the policy's own due times, as a
 * timer-driven caller would.
 */
#include "monitor/alarms/AlarmPolicy.h"

#include "tests/monitor_alarms/QtPrinters.h"
#include "tests/support/SeededRandom.h"

#include <QHash>
#include <QSet>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The one device SetUp puts in the table; other tests add more MACs of the same twelve-digit form.
const QString Mac = QStringLiteral("0011223344AA");
// One minute in milliseconds; every instant in these tests is a millisecond offset from t0.
constexpr qint64 Minute = 60000;

// The policy with a table of known devices and a time that tests move.
class AlarmPolicyTest : public ::testing::Test {
protected:
    // Rebuilds the policy with the given timing; an empty Timing leaves the policy's defaults,
    // which the tests show have no reminders and do have flap detection.
    void make(AlarmPolicy::Timing timing = {})
    {
        // The lookup reads `known` each time it is called, so a device removed from the table
        // later is unknown to the policy that already exists.
        policy = std::make_unique<AlarmPolicy>(timing, [this](const QString &mac) -> std::optional<AlarmDeviceFacts> {
            // A MAC missing from the table gives no facts, which the policy treats as a device it
            // must not tell of.
            if (!known.contains(mac))
                return std::nullopt;
            return known.value(mac);
        });
    }
    // The device must be in the table before make(), since the policy asks for its facts as soon
    // as it is changed.
    void SetUp() override
    {
        known.insert(Mac, AlarmDeviceFacts{Mac, "Boiler-3", "Plant", "North", "127.0.1.3"});
        make();
    }

    // Turns an offset into a time, e.g. at(52000) is 10:00:52 on t0's day.
    QDateTime at(qint64 ms) const { return t0.addMSecs(ms); }

    // Names of the events, "device-down" or "port-down 03".
    static QStringList names(const QList<Notification> &list)
    {
        // Port 0 stands for the device itself and gets no suffix; port 3 becomes " 03" through the
        // two-digit zero fill.
        QStringList out;
        for (const Notification &n : list)
            out << alarmEventName(n.event) + (n.port ? QStringLiteral(" %1").arg(n.port, 2, 10, QLatin1Char('0')) : QString());
        return out;
    }

    // These three wrappers pass every result through collect(), so `all` holds the history in call
    // order.
    QList<Notification> device(bool up, qint64 ms) { return collect(policy->deviceChanged(Mac, up, at(ms))); }
    QList<Notification> port(int p, int state, qint64 ms) { return collect(policy->portChanged(Mac, p, state, at(ms))); }
    QList<Notification> poll(qint64 ms) { return collect(policy->poll(at(ms))); }
    // A port status report at `ms`: the changed ports in one call, as the notifier
    // hands them on, then the report's end.
    QList<Notification> report(const QList<QPair<int, int>> &changes, qint64 ms)
    {
        PortStateChanges changed;
        for (const auto &[p, state] : changes)
            changed.add(p, state);
        QList<Notification> out = collect(policy->portsChanged(Mac, changed, at(ms)));
        out << collect(policy->portReportTaken(Mac, at(ms)));
        return out;
    }
    // Runs poll() at every due time up to `untilMs`.
    QList<Notification> pollUntil(qint64 untilMs)
    {
        // Steps to each due time the policy reports, starting from nowMs, until there is none or
        // it lies beyond untilMs.
        QList<Notification> out;
        // The guard bounds the loop should the policy keep answering with the same due time.
        for (int guard = 0; guard < 100000; ++guard) {
            const std::optional<QDateTime> due = policy->nextDue(at(nowMs));
            if (!due || *due > at(untilMs))
                break;
            // A due time earlier than the last poll is polled at nowMs instead, so time never runs
            // backwards across polls.
            nowMs = std::max(nowMs, t0.msecsTo(*due));
            out << poll(nowMs);
        }
        // Only pollUntil moves nowMs; device() and report() take their instants explicitly and
        // leave it where it was.
        nowMs = untilMs;
        return out;
    }
    QList<Notification> collect(QList<Notification> list)
    {
        // Appends, then hands the same list back so the caller can check this call alone.
        all << list;
        return list;
    }

    // A fixed origin; only offsets from it matter to the assertions.
    QDateTime t0{QDate(2007, 5, 9), QTime(10, 0, 0)};
    qint64 nowMs = 0;
    QHash<QString, AlarmDeviceFacts> known;
    std::unique_ptr<AlarmPolicy> policy;
    QList<Notification> all;
};

TEST_F(AlarmPolicyTest, TheFirstUpIsNoNewsAFailureIsToldAndItsRecoverySaysHowLongItLasted)
{
    EXPECT_TRUE(device(true, 0).isEmpty()) << "first heard of since start-up, not a recovery";
    // The failure comes 10 s in; with no grace by default it is told at once.
    const QList<Notification> down = device(false, 10000);
    ASSERT_EQ(names(down), QStringList{"device-down"});
    EXPECT_EQ(down[0].time, at(10000));
    EXPECT_FALSE(down[0].up);
    EXPECT_EQ(down[0].device.name, "Boiler-3");
    ASSERT_EQ(down[0].alerts.size(), 1);
    EXPECT_TRUE(down[0].alerts[0].firing);
    EXPECT_EQ(down[0].alerts[0].kind, AlertChange::Kind::DeviceDown);
    EXPECT_EQ(down[0].alerts[0].startsAt, at(10000));

    const QList<Notification> up = device(true, 52000);
    ASSERT_EQ(names(up), QStringList{"device-up"});
    // (52000 - 10000) / 1000 = 42 seconds down.
    EXPECT_EQ(up[0].downSeconds, 42);
    EXPECT_TRUE(up[0].up);
    ASSERT_EQ(up[0].alerts.size(), 1);
    EXPECT_FALSE(up[0].alerts[0].firing);
    EXPECT_EQ(up[0].alerts[0].startsAt, at(10000));
    EXPECT_EQ(up[0].alerts[0].endsAt, at(52000));
    EXPECT_FALSE(policy->nextDue(at(52000)).has_value()) << "nothing left to do: no reminders by default";
}

TEST_F(AlarmPolicyTest, AFailureThatRecoversWithinTheGraceTellsNothing)
{
    AlarmPolicy::Timing timing;
    // With a one-minute grace, a failure at 10000 is due at 70000, which the next line checks.
    timing.downDelayMs = 60000;
    make(timing);
    device(true, 0);
    EXPECT_TRUE(device(false, 10000).isEmpty());
    EXPECT_EQ(policy->nextDue(at(10000)), at(70000));
    EXPECT_TRUE(pollUntil(69999).isEmpty());
    // 69999 lies 1 ms inside the grace that ends at 70000, so the pending failure is dropped.
    EXPECT_TRUE(device(true, 69999).isEmpty()) << "back just within the grace";
    EXPECT_TRUE(pollUntil(200000).isEmpty());

    // A failure that outlasts the grace (well after the first, which would make it
    // flapping) is told when the grace runs out, dated when it happened.
    const qint64 later = 20 * Minute;
    EXPECT_TRUE(device(false, later).isEmpty());
    const QList<Notification> told = pollUntil(later + 60000);
    ASSERT_EQ(names(told), QStringList{"device-down"});
    EXPECT_EQ(told[0].time, at(later));
    const QList<Notification> up = device(true, later + 100000);
    ASSERT_EQ(names(up), QStringList{"device-up"});
    EXPECT_EQ(up[0].downSeconds, 100) << "down since the failure, not since it was told";
    EXPECT_EQ(names(all), (QStringList{"device-down", "device-up"}));
}

TEST_F(AlarmPolicyTest, RemindersComeWhileTheDeviceStaysDown)
{
    AlarmPolicy::Timing timing;
    // Down at 0 with a 10-minute repeat: reminders fall at 10 and 20 minutes, giving 600 and 1200
    // seconds down; 25 minutes is before the third.
    timing.repeatMs = 10 * Minute;
    make(timing);
    device(true, 0);
    device(false, 0);
    EXPECT_EQ(policy->nextDue(at(0)), at(10 * Minute));
    const QList<Notification> reminders = pollUntil(25 * Minute);
    ASSERT_EQ(names(reminders), (QStringList{"reminder", "reminder"}));
    EXPECT_EQ(reminders[0].downSeconds, 600);
    EXPECT_EQ(reminders[1].downSeconds, 1200);
    EXPECT_EQ(reminders[1].time, at(20 * Minute));
    ASSERT_EQ(reminders[0].alerts.size(), 1);
    EXPECT_TRUE(reminders[0].alerts[0].firing);
    EXPECT_EQ(reminders[0].alerts[0].startsAt, at(0)) << "the same alert, firing again";
    EXPECT_EQ(names(device(true, 25 * Minute)), QStringList{"device-up"});
    EXPECT_TRUE(pollUntil(60 * Minute).isEmpty()) << "no reminder once it is up";

    // A device that left the table is reminded of no more.
    device(false, 61 * Minute);
    // From here the lookup finds no facts for Mac, and the policy drops both the reminder and its
    // due time.
    known.remove(Mac);
    EXPECT_TRUE(pollUntil(120 * Minute).isEmpty());
    EXPECT_FALSE(policy->nextDue(at(120 * Minute)).has_value());
}

// A device failing and recovering every 20 s, `cycles` times from `startMs`.
struct Flap {
    qint64 startMs;
    int cycles;
    qint64 stepMs = 20000;
};

TEST_F(AlarmPolicyTest, AFlappingDeviceStartsFlappingOnceAndEndsOnceInTheStateItIsIn)
{
    device(true, 0);
    const Flap flap{60000, 10};
    qint64 t = flap.startMs;
    QStringList during;
    for (int i = 0; i < flap.cycles; ++i) {
        during << names(device(false, t));
        t += flap.stepMs;
        during << names(device(true, t));
        t += flap.stepMs;
        during << names(pollUntil(t));
    }
    // The first failure and its recovery cannot be told apart from any other; the
    // second failure makes it a flapping device, and nothing single is told after.
    EXPECT_EQ(during, (QStringList{"device-down", "device-up", "flapping-start"}));
    EXPECT_TRUE(policy->flapping(Mac));
    // t moved one step past the last recovery, so the last change lies a step before it.
    const qint64 lastChange = t - flap.stepMs;
    const QList<Notification> end = pollUntil(lastChange + 20 * Minute);
    ASSERT_EQ(names(end), QStringList{"flapping-end"});
    EXPECT_TRUE(end[0].up);
    // It ends when only one change is left in the window: 15 minutes after the
    // change before the last, looked at every 5 s.
    EXPECT_GE(end[0].time, at(lastChange - flap.stepMs + 15 * Minute));
    // settleStepMs bounds how late the end is seen after the instant it became due.
    EXPECT_LE(end[0].time, at(lastChange - flap.stepMs + 15 * Minute + policy->settleStepMs()));
    ASSERT_EQ(end[0].alerts.size(), 1);
    EXPECT_EQ(end[0].alerts[0].kind, AlertChange::Kind::DeviceFlapping);
    EXPECT_FALSE(end[0].alerts[0].firing);
    // At most the single down and up, flapping-start and flapping-end.
    EXPECT_LE(all.size(), 4) << names(all).join(", ").toStdString();
}

TEST_F(AlarmPolicyTest, FlappingThatEndsWhileDownLeavesTheFailureOpenWithItsReminders)
{
    AlarmPolicy::Timing timing;
    timing.repeatMs = 30 * Minute;
    make(timing);
    device(true, 0);
    // Down at 10000 and 30000, up at 20000 and 40000; the third failure at 50000 leaves it
    // flapping and down.
    for (qint64 t : {10000LL, 20000LL, 30000LL, 40000LL})
        device(t == 20000 || t == 40000, t);
    device(false, 50000);
    ASSERT_TRUE(policy->flapping(Mac));
    const QList<Notification> end = pollUntil(50000 + 16 * Minute);
    ASSERT_EQ(names(end), QStringList{"flapping-end"});
    EXPECT_FALSE(end[0].up);
    ASSERT_EQ(end[0].alerts.size(), 2);
    EXPECT_EQ(end[0].alerts[1].kind, AlertChange::Kind::DeviceDown);
    EXPECT_TRUE(end[0].alerts[1].firing);
    EXPECT_EQ(end[0].alerts[1].startsAt, at(50000)) << "down since its last failure";
    // The 30-minute repeat counts from the end of flapping; 5 s more covers the check step.
    EXPECT_EQ(names(pollUntil(50000 + 16 * Minute + 30 * Minute + 5000)), QStringList{"reminder"});
    const QList<Notification> up = device(true, 2 * 60 * Minute);
    ASSERT_EQ(names(up), QStringList{"device-up"});
    // (7200000 - 50000) / 1000 = 7150 seconds, counted from the last failure.
    EXPECT_EQ(up[0].downSeconds, (2 * 60 * Minute - 50000) / 1000);
    EXPECT_EQ(names(all), (QStringList{"device-down", "device-up", "flapping-start", "flapping-end", "reminder", "device-up"}));
}

TEST_F(AlarmPolicyTest, CustomFlapSettingsNeedMoreChangesAndEndSooner)
{
    AlarmPolicy::Timing timing;
    timing.flapWindowMs = 5 * Minute;
    timing.flapHighPercent = 50;
    timing.flapLowPercent = 25;
    make(timing);
    device(true, 0);
    QStringList told;
    // Changes every 10 s, odd ones down and even ones up; the sixth change is what passes the 50 %
    // share in a 5-minute window.
    for (int i = 1; i <= 6; ++i)
        told << names(device(i % 2 == 0, i * 10000));
    EXPECT_EQ(told, (QStringList{"device-down", "device-up", "device-down", "device-up", "flapping-start"}));
    const QList<Notification> end = pollUntil(60000 + 10 * Minute);
    ASSERT_EQ(names(end), QStringList{"flapping-end"});
    // It ends at the first look after the share fell below 25 %.
    FlapDetector same(timing.flapWindowMs, 50, 25);
    for (int i = 1; i <= 6; ++i)
        same.change(t0.addMSecs(i * 10000).toMSecsSinceEpoch());
    qint64 below = 60000;
    while (same.sharePercent(at(below).toMSecsSinceEpoch()) >= 25.0)
        below += 100;
    EXPECT_GE(end[0].time, at(below - 100));
    EXPECT_LE(end[0].time, at(below + policy->settleStepMs()));
    EXPECT_LT(end[0].time, at(60000 + 5 * Minute)) << "before the last change has left the 5-minute window";

    AlarmPolicy::Timing off;
    // A window of 0 turns flap detection off, so the twenty changes after the first up give twenty
    // notifications.
    off.flapWindowMs = 0;
    make(off);
    all.clear();
    device(true, 0);
    for (int i = 1; i <= 20; ++i)
        device(i % 2 == 0, i * 10000);
    EXPECT_EQ(all.size(), 20) << "without flap suppression every change is told";
}

TEST_F(AlarmPolicyTest, APortFailureIsToldOnlyWhileItsDeviceIsUpAndSettled)
{
    device(true, 0);
    // The first report after the device came up only says where the ports stand.
    EXPECT_TRUE(report({{1, 2}, {2, 2}, {3, 1}, {4, 2}}, 1000).isEmpty());
    EXPECT_EQ(names(report({{1, 1}}, 3000)), QStringList{"port-down 01"});
    EXPECT_EQ(names(report({{1, 2}}, 5000)), QStringList{"port-up 01"});
    EXPECT_TRUE(report({{3, 2}}, 6000).isEmpty()) << "a port that was closed from the start connects: no news";
    EXPECT_TRUE(report({{3, 0}}, 6500).isEmpty()) << "not used: out of supervision";
    EXPECT_TRUE(report({{3, 1}}, 6600).isEmpty()) << "and its next state only sets it";

    // Port 2 closes, then its device fails: the device's failure says it all and
    // closes the port's alert in the same notification.
    ASSERT_EQ(names(report({{2, 1}}, 7000)), QStringList{"port-down 02"});
    // The device failure carries two alerts: its own firing DeviceDown first, then port 2's
    // PortDown resolved at the failure time.
    const QList<Notification> down = device(false, 20000);
    ASSERT_EQ(names(down), QStringList{"device-down"});
    ASSERT_EQ(down[0].alerts.size(), 2);
    EXPECT_EQ(down[0].alerts[1].kind, AlertChange::Kind::PortDown);
    EXPECT_EQ(down[0].alerts[1].port, 2);
    EXPECT_FALSE(down[0].alerts[1].firing);
    EXPECT_EQ(down[0].alerts[1].endsAt, at(20000));

    // It comes back: its ports reconnecting in the first report tell nothing, nor a
    // port that closed in it.
    EXPECT_EQ(names(device(true, 40000)), QStringList{"device-up"});
    // The first report after the device's recovery sets the ports' states again, whatever they
    // are.
    EXPECT_TRUE(report({{2, 2}, {4, 1}}, 41000).isEmpty());
    EXPECT_TRUE(report({{4, 2}}, 43000).isEmpty()) << "its down was not told, so its up is not either";
    // From the next report on, port failures count again.
    EXPECT_EQ(names(report({{4, 1}}, 45000)), QStringList{"port-down 04"});
    EXPECT_EQ(names(all), (QStringList{"port-down 01", "port-up 01", "port-down 02", "device-down", "device-up", "port-down 04"}));
}

TEST_F(AlarmPolicyTest, ARestartedDevicesPortsStartAgainWithoutNews)
{
    device(true, 0);
    report({{1, 2}, {2, 2}}, 1000);
    // After deviceStarted the next report again only sets where the ports stand, so the closes at
    // 5000 and the reconnect at 7000 tell nothing.
    policy->deviceStarted(Mac); // a quick reboot, too short to be a failure
    EXPECT_TRUE(report({{1, 1}, {2, 1}}, 5000).isEmpty());
    EXPECT_TRUE(report({{1, 2}}, 7000).isEmpty());
    EXPECT_EQ(names(report({{1, 1}}, 9000)), QStringList{"port-down 01"});
}

TEST_F(AlarmPolicyTest, APortFailureToldBeforeAnUntoldDeviceFailureStillGetsItsRecovery)
{
    AlarmPolicy::Timing timing;
    timing.downDelayMs = 60000;
    make(timing);
    device(true, 0);
    // The port closes at 2000 and, under the one-minute grace, is due at 62000, within the poll up
    // to 70000.
    report({{1, 2}}, 1000);
    report({{1, 1}}, 2000);
    ASSERT_EQ(names(pollUntil(70000)), QStringList{"port-down 01"});
    // The device fails at 80000 and is back at 100000, inside its 60 s grace, so neither change is
    // told.
    EXPECT_TRUE(device(false, 80000).isEmpty());
    EXPECT_TRUE(device(true, 100000).isEmpty()) << "within the grace";
    EXPECT_EQ(names(report({{1, 2}}, 101000)), QStringList{"port-up 01"}) << "no told failure stays open";
}

TEST_F(AlarmPolicyTest, PortsOfAFlappingOrPendingDeviceTellNothingAndPortsFlapOnTheirOwn)
{
    device(true, 0);
    report({{1, 2}, {2, 2}}, 500);
    QStringList told;
    for (int i = 1; i <= 8; ++i)
        told << names(report({{1, i % 2 == 0 ? 2 : 1}}, 1000 + i * 4000));
    EXPECT_EQ(told, (QStringList{"port-down 01", "port-up 01", "flapping-start 01"}));
    EXPECT_TRUE(policy->flapping(Mac, 1));
    EXPECT_FALSE(policy->flapping(Mac, 0)) << "the device itself is fine";

    // A flapping device's failure covers the flapping port: the port's alert closes.
    all.clear();
    // With the device up at 0, these are its second to fourth changes, and the failure at 80000
    // starts the device's own flapping, told on port 0.
    device(false, 60000);
    device(true, 70000);
    const QList<Notification> start = device(false, 80000);
    ASSERT_EQ(names(start), QStringList{"flapping-start"});
    EXPECT_EQ(start[0].port, 0);
    // The device's flapping covers its ports, so port 1 stops flapping and port 2's close is not
    // told.
    EXPECT_FALSE(policy->flapping(Mac, 1));
    EXPECT_TRUE(report({{2, 1}}, 81000).isEmpty());
}

TEST_F(AlarmPolicyTest, PortsOfDevicesNotInTheTableAreIgnored)
{
    // A MAC not in the table gives no notification whatever its port does.
    EXPECT_TRUE(policy->portChanged("00112233FFFF", 1, 2, at(0)).isEmpty());
    EXPECT_TRUE(policy->portChanged("00112233FFFF", 1, 1, at(1000)).isEmpty());
    // Port 17 lies beyond the sixteen ports a report carries and is ignored.
    EXPECT_TRUE(policy->portChanged(Mac, 17, 1, at(1000)).isEmpty());
}

TEST_F(AlarmPolicyTest, WhatWasToldAndWhatWasPendingSurviveARestart)
{
    AlarmPolicy::Timing timing;
    timing.downDelayMs = 60000;
    timing.repeatMs = 10 * Minute;
    make(timing);
    known.insert("0011223344BB", AlarmDeviceFacts{"0011223344BB", "Pump", "Plant", "South", "127.0.1.4"});
    device(true, 0);
    device(false, 1000);
    // Mac failed at 1000 and, with the 60 s grace, is told at 61000.
    ASSERT_EQ(names(pollUntil(61000)), QStringList{"device-down"});
    policy->deviceChanged("0011223344BB", true, at(0));
    policy->deviceChanged("0011223344BB", false, at(100000)); // pending at the restart
    // takeChanged reports that there is state to save; the second call shows it does not report
    // the same change twice.
    EXPECT_TRUE(policy->takeChanged());
    const QJsonObject saved = policy->save();
    EXPECT_FALSE(policy->takeChanged());

    make(timing);
    policy->restore(saved);
    EXPECT_TRUE(policy->devicesUp().isEmpty()) << "neither was up when saved";
    // The pending failure is told when its grace runs out, unless the device is back.
    const QList<Notification> pending = collect(policy->poll(at(160000)));
    ASSERT_EQ(names(pending), QStringList{"device-down"});
    EXPECT_EQ(pending[0].device.mac, "0011223344BB");
    // The told one keeps its reminders and gets its recovery, with the whole downtime.
    EXPECT_EQ(names(collect(policy->poll(at(61000 + 10 * Minute)))), QStringList{"reminder"});
    const QList<Notification> up = device(true, 3600000);
    ASSERT_EQ(names(up), QStringList{"device-up"});
    // (3600000 - 1000) / 1000 = 3599 seconds, counted from the failure before the restart.
    EXPECT_EQ(up[0].downSeconds, 3599);
    EXPECT_EQ(up[0].alerts[0].startsAt, at(1000));
}

TEST_F(AlarmPolicyTest, DevicesUpWhenSavedAreUpAfterARestoreAndTheirFirstUpIsNoNews)
{
    known.insert("0011223344BB", AlarmDeviceFacts{"0011223344BB", "Pump", "Plant", "South", "127.0.1.4"});
    device(true, 0);
    policy->deviceChanged("0011223344BB", true, at(0));
    policy->deviceChanged("0011223344BB", false, at(1000));
    const QJsonObject saved = policy->save();
    make();
    policy->restore(saved);
    EXPECT_EQ(policy->devicesUp(), QStringList{Mac});
    // A device saved as up is treated as still up, so hearing it again is no recovery, while its
    // next failure is told.
    EXPECT_TRUE(device(true, 5000).isEmpty()) << "it was up before: no recovery";
    EXPECT_EQ(names(device(false, 9000)), QStringList{"device-down"});
}

TEST_F(AlarmPolicyTest, OnePollTellsManyDevicesAndPortsInTheOrderOfTheirAddresses)
{
    AlarmPolicy::Timing timing;
    timing.downDelayMs = 60000;
    make(timing);
    // Forty devices met in a scrambled order, each failing within the grace of the others.
    QStringList macs;
    for (int i = 0; i < 40; ++i)
        macs << QStringLiteral("0011223300%1").arg((i * 17) % 40, 2, 16, QLatin1Char('0')).toUpper();
    for (const QString &mac : macs)
        known.insert(mac, AlarmDeviceFacts{mac, "Device " + mac, "Plant", "North", "127.0.1.9"});
    for (const QString &mac : macs)
        policy->deviceChanged(mac, true, at(0));
    // The last of them keeps up, with its ports failing from the last to the first.
    const QString portsMac = macs.last();
    // Ports go up from 16 to 1 so the order of arrival is the reverse of the order expected back.
    for (int p = 16; p >= 1; --p)
        policy->portChanged(portsMac, p, 2, at(0));
    policy->portReportTaken(portsMac, at(0));
    for (int p = 16; p >= 1; --p)
        policy->portChanged(portsMac, p, 1, at(1000));
    for (const QString &mac : macs.mid(0, macs.size() - 1))
        policy->deviceChanged(mac, false, at(1000 + 10 * macs.indexOf(mac)));

    const QList<Notification> told = collect(policy->poll(at(70000)));
    QStringList sorted = macs;
    std::sort(sorted.begin(), sorted.end());
    QStringList expected;
    for (const QString &mac : sorted) {
        if (mac != portsMac) {
            expected << "device-down " + mac;
            continue;
        }
        for (int p = 1; p <= 16; ++p)
            expected << QStringLiteral("port-down %1 ").arg(p, 2, 10, QLatin1Char('0')) + mac;
    }
    QStringList got;
    for (const Notification &n : told)
        got << names({n}).first() + " " + n.device.mac;
    EXPECT_EQ(got, expected);
    // Only the device whose ports failed is still up.
    EXPECT_EQ(policy->devicesUp(), QStringList{portsMac});

    // What is saved comes in the same order.
    QStringList savedOrder;
    for (const QJsonValue &v : policy->save().value("subjects").toArray())
        savedOrder << v.toObject().value("mac").toString() + QString::number(v.toObject().value("port").toInt());
    QStringList expectedSaved;
    for (const QString &mac : sorted) {
        if (mac != portsMac)
            expectedSaved << mac + "0";
        else
            for (int p = 0; p <= 16; ++p)
                expectedSaved << mac + QString::number(p);
    }
    EXPECT_EQ(savedOrder, expectedSaved);
}

// A report's changes taken in one call tell what the same changes taken one port at a
// time tell, and leave the same state behind: random reports of two devices, their
// failures and recoveries, with a grace and with flapping, compared step by step.
TEST_F(AlarmPolicyTest, AReportsChangesInOneCallTellWhatTheyTellOneByOne)
{
    // A second known device so that random steps spread over two MACs.
    const QString other = QStringLiteral("0011223344BB");
    known.insert(other, AlarmDeviceFacts{other, "Pump-1", "Plant", "South", "127.0.1.4"});
    // Once with no grace and once with a 20 s grace, since pending failures take a different path.
    for (const qint64 grace : {qint64(0), qint64(20000)}) {
        AlarmPolicy::Timing timing;
        timing.downDelayMs = grace;
        timing.repeatMs = 60000;
        timing.flapWindowMs = 5 * Minute;
        auto facts = [this](const QString &mac) -> std::optional<AlarmDeviceFacts> {
            if (!known.contains(mac))
                return std::nullopt;
            return known.value(mac);
        };
        // Two policies with the same timing and lookup: `batched` gets each report's changes in
        // one call, `single` one port at a time.
        AlarmPolicy batched(timing, facts);
        AlarmPolicy single(timing, facts);
        // The seed depends on the grace, so each pass runs its own fixed sequence and a failure
        // replays the same way.
        SeededRandom next(20261213u + quint32(grace));
        auto text = [](const QList<Notification> &list) {
            QStringList out;
            for (const Notification &n : list)
                out << alarmEventName(n.event) + QStringLiteral(" %1 %2 %3").arg(n.device.mac).arg(n.port).arg(n.downSeconds.value_or(-1));
            return out;
        };
        qint64 ms = 0;
        QSet<QString> kinds; // what was told, so the comparison is known to cover it
        for (int step = 0; step < 6000; ++step) {
            // Mostly seconds apart, now and then quiet long enough for flapping to end.
            ms += next(60) == 0 ? 10 * Minute : next(4000);
            const QDateTime now = t0.addMSecs(ms);
            const QString &mac = next(2) ? Mac : other;
            QStringList fromBatch;
            QStringList fromSingles;
            // Cases 0 to 5 pick a device change, a poll or a device restart; any other value makes
            // a port report.
            switch (next(60)) {
            case 0:
            case 1: {
                const bool up = next(3) != 0;
                fromBatch = text(batched.deviceChanged(mac, up, now));
                fromSingles = text(single.deviceChanged(mac, up, now));
                break;
            }
            case 2:
            case 3:
            case 4:
                fromBatch = text(batched.poll(now));
                fromSingles = text(single.poll(now));
                break;
            case 5:
                batched.deviceStarted(mac);
                single.deviceStarted(mac);
                break;
            default: {
                PortStateChanges changed;
                // A few ports a report, now and then one not used or of no known state.
                for (int p = 1; p <= 16; ++p)
                    if (next(8) == 0)
                        changed.add(p, next(12) == 0 ? int(next(2)) - 1 : 1 + int(next(2)));
                fromBatch = text(batched.portsChanged(mac, changed, now));
                for (const PortStateChanges::Change &c : changed)
                    fromSingles << text(single.portChanged(mac, c.port, c.state, now));
                fromBatch << text(batched.portReportTaken(mac, now));
                fromSingles << text(single.portReportTaken(mac, now));
            }
            }
            // The same notifications, in the same order, must come from both ways of feeding the
            // changes.
            ASSERT_EQ(fromBatch, fromSingles) << "step " << step << ", grace " << grace;
            for (const QString &told : fromBatch)
                kinds.insert(told.section(' ', 0, 0) + (told.section(' ', 2, 2) == "0" ? " device" : " port"));
            // Both policies must flag state to save and a changed schedule on the same steps, not
            // only return the same notifications.
            ASSERT_EQ(batched.takeChanged(), single.takeChanged()) << "step " << step;
            ASSERT_EQ(batched.takeScheduleChanged(), single.takeScheduleChanged()) << "step " << step;
        }
        // After the run the full saved state must match as well.
        EXPECT_EQ(batched.save(), single.save());
        for (const char *kind : {"device-down device", "device-up device", "port-down port", "port-up port",
                                 "flapping-start port", "flapping-end port"})
            EXPECT_TRUE(kinds.contains(QLatin1String(kind))) << kind << " never told, grace " << grace;
        // The due times left at the end must match too.
        EXPECT_EQ(batched.nextDue(t0.addMSecs(ms)), single.nextDue(t0.addMSecs(ms)));
    }
}

} // namespace
