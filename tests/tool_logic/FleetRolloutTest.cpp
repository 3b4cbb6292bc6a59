/*
 * Drives FleetRollout through batch, limit and stop scenarios with fake jobs that the test ends by
 * hand, then checks the table, JSON and CSV reports that FleetReport builds from the finished
 * roll-out. The fixture's job factory records each job it makes by MAC, so a test can end a chosen
 * device's job or prove that none was ever made. A deviceChanged handler keeps the peak number of
 * devices running at once. endRunning ends only the jobs running at the moment of the call, so the
 * roll-out's reactions (starting the next devices, moving to a new batch or stopping) can be
 * checked between calls.
 */
#include "tool/logic/FleetReport.h"
#include "tool/logic/FleetRollout.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>

#include <map>

namespace {
using State = FleetRollout::State;
using Outcome = FleetRollout::Outcome;

// A job the test ends by hand; the devices whose MAC is in `failAtOnce` fail inside start().
class FakeJob : public FleetJob {
public:
    // With failAtOnce set, start() emits finished(false) before it returns, so the roll-out sees
    // the job end while it is still starting it.
    explicit FakeJob(bool failAtOnce) : m_failAtOnce(failAtOnce) {}
    void start() override
    {
        started = true;
        if (m_failAtOnce)
            emit finished(false, "refused at once");
    }
    // stop() only records the call and emits nothing, so a stopped job can still call end() later.
    void stop() override { stopped = true; }
    void end(bool ok, const QString &reason = {}) { emit finished(ok, reason); }

    bool started = false;
    bool stopped = false;

private:
    bool m_failAtOnce;
};

// Device i (1-based) gets a MAC ending in i/256 and i%256 as two upper-case hex digits each, and
// the address 127.0.1.i. So device(0) is 02-CB-00-00-00-01 at 127.0.1.1.
QList<FleetDevice> devices(int count)
{
    QList<FleetDevice> list;
    for (int i = 1; i <= count; ++i)
        list.append({QStringLiteral("02-CB-00-00-%1-%2").arg(i / 256, 2, 16, QChar('0')).arg(i % 256, 2, 16, QChar('0')).toUpper(),
                     QHostAddress(QStringLiteral("127.0.1.%1").arg(i))});
    return list;
}

class FleetRolloutTest : public ::testing::Test {
protected:
    // The roll-out owns the jobs. A QPointer reads null once its job is deleted, which endRunning
    // asserts against.
    std::map<QString, QPointer<FakeJob>> jobs; // by MAC, as started
    QSet<QString> failAtOnce;
    int maxRunning = 0;
    std::unique_ptr<FleetRollout> rollout;

    void make(int count, const QList<int> &batches, int parallel, int maxFailPercent)
    {
        rollout = std::make_unique<FleetRollout>(devices(count), batches, parallel, maxFailPercent,
                                                 [this](const FleetDevice &d) {
                                                     auto job = std::make_unique<FakeJob>(failAtOnce.contains(d.mac));
                                                     jobs[d.mac] = job.get();
                                                     return job;
                                                 });
        // This runs after every device change, so maxRunning ends as the peak Running count.
        QObject::connect(rollout.get(), &FleetRollout::deviceChanged, [this] {
            maxRunning = std::max(maxRunning, rollout->count(State::Running));
        });
    }
    const FleetRollout::Device &device(int index) const { return rollout->devices()[size_t(index)]; }
    // Ends the jobs running now (not those they make room for), in list order: the
    // devices in `failing` (0-based) fail.
    void endRunning(const QSet<int> &failing = {})
    {
        // Indices are collected before any job ends, because ending one may start others, and
        // those must wait for the next call.
        QList<int> running;
        for (size_t i = 0; i < rollout->devices().size(); ++i) {
            if (device(int(i)).state == State::Running)
                running << int(i);
        }
        for (int i : running) {
            const QPointer<FakeJob> job = jobs[device(i).device.mac];
            ASSERT_TRUE(job);
            // This reason is the text that a failed device's state and reports later show.
            job->end(!failing.contains(i), "no answer to block 3");
        }
    }
    QList<State> states() const
    {
        QList<State> list;
        for (const auto &d : rollout->devices())
            list << d.state;
        return list;
    }
};
} // namespace

TEST_F(FleetRolloutTest, TheCanaryRunsAloneThenEachBatchAfterThePreviousWithinTheParallelBound)
{
    // 20 devices go in batches of 1, 5 and the rest, with at most 3 at once and no failure
    // allowed.
    make(20, {1, 5, 10}, 3, 0);
    QSignalSpy batches(rollout.get(), &FleetRollout::batchStarted);
    rollout->start();
    EXPECT_EQ(rollout->batchCount(), 3);
    EXPECT_EQ(rollout->count(State::Running), 1); // the canary alone
    EXPECT_EQ(rollout->count(State::Waiting), 19);
    endRunning();
    // currentBatch counts from 1.
    EXPECT_EQ(rollout->currentBatch(), 2);
    EXPECT_EQ(rollout->count(State::Running), 3); // parallel 3 of the batch of 5
    // One ends: the next of the same batch starts, none of the next batch.
    jobs[device(1).device.mac]->end(true);
    EXPECT_EQ(rollout->count(State::Running), 3);
    EXPECT_EQ(device(4).state, State::Running);
    EXPECT_EQ(device(6).state, State::Waiting);
    // Each pass ends whatever runs now, and the loop stops once the last batch is done.
    while (rollout->isRunning())
        endRunning();
    EXPECT_EQ(rollout->outcome(), Outcome::AllSucceeded);
    EXPECT_EQ(rollout->exitStatus(), 0);
    EXPECT_EQ(rollout->count(State::Succeeded), 20);
    EXPECT_EQ(maxRunning, 3);
    // 1, 5, then 10 and the rest (the last batch takes what the sizes leave).
    ASSERT_EQ(batches.count(), 3);
    // Argument 1 of batchStarted is the batch size: 20 - 1 - 5 = 14.
    EXPECT_EQ(batches[2][1].toInt(), 14);
    EXPECT_EQ(device(0).batch, 1);
    EXPECT_EQ(device(5).batch, 2);
    EXPECT_EQ(device(19).batch, 3);
}

TEST_F(FleetRolloutTest, AFailedCanaryStopsEverythingElseWithTheDefaultLimit)
{
    // With a limit of 0 %, no failure is allowed in any batch, so the canary's failure stops the
    // roll-out.
    make(10, {1, 5, 25}, 8, 0);
    rollout->start();
    endRunning({0});
    EXPECT_FALSE(rollout->isRunning());
    EXPECT_EQ(rollout->outcome(), Outcome::StoppedByFailures);
    EXPECT_EQ(rollout->exitStatus(), 3);
    EXPECT_EQ(device(0).state, State::Failed);
    EXPECT_EQ(device(0).reason, "no answer to block 3");
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(device(i).state, State::NotStarted);
        // Devices that never started carry a reason naming the batch, its failure count and the
        // limit.
        EXPECT_TRUE(device(i).reason.contains("batch 1 had 1 failures, more than 0%")) << device(i).reason.toStdString();
        EXPECT_FALSE(jobs.count(device(i).device.mac)) << "a device was started after the stop";
    }
}

// A batch of 20 with --max-fail-percent 10: two failures are at the limit and the roll-out
// goes on; a third is above it and no new device starts.
TEST_F(FleetRolloutTest, FailuresJustAtTheLimitGoOnAndJustAboveStop)
{
    // allowedFailures rounds down: 20 × 10 % = 2, 25 × 4 % = 1, and 7 × 10 % = 0.7 gives 0.
    EXPECT_EQ(FleetRollout::allowedFailures(20, 10), 2);
    EXPECT_EQ(FleetRollout::allowedFailures(25, 4), 1);
    EXPECT_EQ(FleetRollout::allowedFailures(7, 10), 0); // 10 % of 7 is not a whole device

    // 41 devices: device 0 is the canary, batch 2 is devices 1-20 and batch 3 is devices 21-40.
    // parallel 20 lets a whole batch run at once.
    make(41, {1, 20, 20}, 20, 10);
    rollout->start();
    endRunning();
    ASSERT_EQ(rollout->currentBatch(), 2);
    endRunning({1, 2}); // 2 of 20: at the limit
    ASSERT_TRUE(rollout->isRunning());
    EXPECT_EQ(rollout->currentBatch(), 3);
    EXPECT_EQ(rollout->count(State::Running), 20);
    // Batch 3: the third failure is above 10 % of 20; the devices already running finish.
    endRunning({21, 22, 23});
    EXPECT_FALSE(rollout->isRunning());
    EXPECT_EQ(rollout->outcome(), Outcome::StoppedByFailures);
    EXPECT_EQ(rollout->exitStatus(), 3);
    // The failures are 2 in batch 2 and 3 in batch 3. Every device of batch 3 had already started
    // before the stop, so the other 36 succeed and none is left not started.
    EXPECT_EQ(rollout->count(State::Failed), 5);
    EXPECT_EQ(rollout->count(State::Succeeded), 36);
    EXPECT_EQ(rollout->count(State::NotStarted), 0);
}

TEST_F(FleetRolloutTest, NoNewDeviceStartsOnceABatchIsOverItsLimitButRunningOnesFinish)
{
    // One batch holds all 12 devices, run 4 at a time. Device 0's failure frees a slot that stays
    // empty.
    make(12, {12}, 4, 0);
    rollout->start();
    EXPECT_EQ(rollout->count(State::Running), 4);
    jobs[device(0).device.mac]->end(false, "block 0 refused");
    EXPECT_EQ(rollout->count(State::Running), 3) << "a new device started after the failure";
    EXPECT_TRUE(rollout->isRunning());
    endRunning();
    EXPECT_EQ(rollout->outcome(), Outcome::StoppedByFailures);
    // Devices 1-3 were running at the failure and still finish, while devices 4-11 never start.
    EXPECT_EQ(states().mid(0, 4), (QList<State>{State::Failed, State::Succeeded, State::Succeeded, State::Succeeded}));
    EXPECT_EQ(rollout->count(State::NotStarted), 8);
}

TEST_F(FleetRolloutTest, FailuresWithinTheLimitEndWithSomeFailed)
{
    make(6, {1, 5}, 8, 20);
    rollout->start();
    endRunning();
    endRunning({3}); // 1 of 5 = 20 %: at the limit
    // allowedFailures(5, 20) is 1, so the roll-out finishes and reports SomeFailed with status 1
    // rather than stopping.
    EXPECT_EQ(rollout->outcome(), Outcome::SomeFailed);
    EXPECT_EQ(rollout->exitStatus(), 1);
}

TEST_F(FleetRolloutTest, DevicesThatFailAtOnceAndDevicesWithoutAnAddressEachEndOnce)
{
    QList<FleetDevice> list = devices(30);
    list[4].address.clear(); // not found by the search
    for (int i = 5; i < 30; ++i)
        failAtOnce.insert(list[i].mac);
    // One batch of 30, 8 at a time, with a limit of 100 % so that no number of failures stops it.
    rollout = std::make_unique<FleetRollout>(list, QList<int>{30}, 8, 100, [this](const FleetDevice &d) {
        auto job = std::make_unique<FakeJob>(failAtOnce.contains(d.mac));
        jobs[d.mac] = job.get();
        return job;
    });
    rollout->start();
    // A device with no address is failed without a job being made.
    EXPECT_EQ(device(4).state, State::Failed);
    EXPECT_EQ(device(4).reason, "not found: no answer to the search");
    EXPECT_FALSE(jobs.count(list[4].mac));
    // Devices 5-29 fail inside start(), each freeing its slot at once for the next, so only
    // devices 0-3 stay running.
    EXPECT_EQ(rollout->count(State::Running), 4);
    endRunning();
    EXPECT_EQ(rollout->outcome(), Outcome::SomeFailed);
    // 26 failed, which is device 4 plus the 25 that failed at once, each counted once.
    EXPECT_EQ(rollout->count(State::Failed), 26);
    EXPECT_EQ(rollout->count(State::Succeeded), 4);
}

TEST_F(FleetRolloutTest, TheOperatorStopsRunningDevicesAndTheRestAreNotStarted)
{
    // After the canary, devices 1-3 run under parallel 3.
    make(10, {1, 9}, 3, 0);
    rollout->start();
    endRunning();
    const QPointer<FakeJob> running = jobs[device(1).device.mac];
    // stop() calls stop() on each running job and marks its device Stopped, while the devices
    // still waiting become NotStarted.
    rollout->stop();
    EXPECT_EQ(rollout->outcome(), Outcome::StoppedByOperator);
    EXPECT_EQ(rollout->exitStatus(), 3);
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->stopped);
    EXPECT_EQ(rollout->count(State::Stopped), 3);
    EXPECT_EQ(rollout->count(State::NotStarted), 6);
    EXPECT_EQ(rollout->count(State::Succeeded), 1);
    // A late word from a stopped job changes nothing.
    running->end(true);
    EXPECT_EQ(device(1).state, State::Stopped);
}

TEST_F(FleetRolloutTest, ReportsListEveryDeviceWithItsStateAndReason)
{
    // Three devices in batches of 1 and 2. The canary fails, so devices 1 and 2 never start.
    make(3, {1, 2}, 8, 0);
    rollout->start();
    endRunning({0});
    const QString table = FleetReport::table(*rollout);
    EXPECT_TRUE(table.startsWith("BATCH  MAC")) << table.toStdString();
    // Table rows separate batch, MAC, address and state with two spaces, and the last line counts
    // each state and names the outcome.
    EXPECT_TRUE(table.contains("02-CB-00-00-00-01  127.0.1.1  failed")) << table.toStdString();
    EXPECT_TRUE(table.contains("no answer to block 3"));
    EXPECT_TRUE(table.endsWith("3 devices: 0 succeeded, 1 failed, 2 not started, 0 stopped; stopped by a batch's failures\n"))
        << table.toStdString();

    const QJsonObject json = QJsonDocument::fromJson(FleetReport::json(*rollout)).object();
    EXPECT_EQ(json["exitStatus"].toInt(), 3);
    EXPECT_EQ(json["outcome"].toString(), "stopped by a batch's failures");
    // The summary object counts devices by state, here the two never started.
    EXPECT_EQ(json["summary"].toObject()["notStarted"].toInt(), 2);
    const QJsonArray list = json["devices"].toArray();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toObject()["state"].toString(), "failed");
    EXPECT_EQ(list[0].toObject()["reason"].toString(), "no answer to block 3");
    // seconds is a number for a device that ran and null for one that never started.
    EXPECT_TRUE(list[0].toObject()["seconds"].isDouble());
    EXPECT_EQ(list[2].toObject()["state"].toString(), "not started");
    EXPECT_TRUE(list[2].toObject()["seconds"].isNull());

    // CSV rows end in CRLF, and their fields follow the order of the header.
    const QStringList csv = FleetReport::csv(*rollout).split("\r\n");
    EXPECT_EQ(csv[0], "batch,mac,address,state,seconds,reason");
    EXPECT_TRUE(csv[1].startsWith("1,02-CB-00-00-00-01,127.0.1.1,failed,")) << csv[1].toStdString();
    // A reason with a comma is quoted.
    EXPECT_TRUE(csv[2].endsWith(",\"not started: batch 1 had 1 failures, more than 0% of its devices\""))
        << csv[2].toStdString();
}
