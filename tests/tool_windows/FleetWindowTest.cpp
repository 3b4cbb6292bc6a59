/*
 * Exercises the device window's actions on several selected devices against a fleet of six devices
 * simulated in this process: batch firmware upgrades, batch configuration, and closing a rollout
 * that is still running. It also covers searching by an address range and stopping that sweep. The
 * fixture starts the fleet, searches until all six are listed, then stops the countdown, so each
 * test begins with an idle, full grid. Each test queues the prompter's file and confirmation
 * answers in advance. It sets `showFleet` so that the rollout dialog is driven from inside the
 * window's button handler, before that handler returns.
 */
#include "tool/windows/TFormDetect.h"
#include "tool/windows/TFormFleet.h"

#include "common/fakes/RecordingLauncher.h"
#include "common/fakes/ScriptedPrompter.h"
#include "sim/logic/Fleet.h"
#include "sim/logic/SimDevice.h"
#include "sim/logic/ToolAgent.h"
#include "tests/monitor_windows/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/support/TwoPortSettings.h"
#include "tests/tool_windows/InProcessFleet.h"
#include "tool/logic/AddressSweep.h"
#include "tool/logic/FleetRollout.h"
#include "tool/logic/ToolSocket.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QUdpSocket>

namespace {
using State = FleetRollout::State;

// The main window against a simulated fleet of six devices in this process, each device
// answering on its own address 127.0.1.N; every device listed by a search.
class FleetWindowTest : public ::testing::Test {
protected:
    InProcessFleet sim;
    // References into `sim`, so the tests can write `fleet->` and `agent->` directly.
    std::unique_ptr<Fleet> &fleet = sim.fleet;
    std::unique_ptr<ToolAgent> &agent = sim.agent;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    std::unique_ptr<TFormDetect> window;
    TempDir dir;

    void SetUp() override
    {
        // With `ownAddresses` set, each device also answers at 127.0.1.N, which the address sweep
        // tests rely on.
        const QString error = sim.start(6, true);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        window = std::make_unique<TFormDetect>(sim.tool, prompter, launcher, QString());
        window->FlatButton2Click();
        // The search keeps listing answers as they arrive; this waits up to five seconds until all
        // six devices are in the grid.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->deviceCount() == 6; }, 5000));
        window->FlatButton6Click(); // stop the countdown
    }

    // Destroys the window first, while the temporary directory still exists; members are destroyed
    // in reverse order of declaration, so `dir` would otherwise go first.
    void TearDown() override { window.reset(); }

    void selectRows(const QList<int> &rows)
    {
        // Clearing first makes the selection exactly `rows`, whatever the search or an earlier
        // call left selected.
        window->RGrid->clearSelection();
        for (int row : rows)
            window->RGrid->selectionModel()->select(window->RGrid->model()->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QString firmware()
    {
        // The same file name is rewritten on each call, so a test can ask for it more than once.
        dir.write("qx4702.bin", QByteArray(700, 'f')); // 6 blocks
        return dir.file("qx4702.bin");
    }

    // The row of device n (1-based) in the grid.
    int rowOf(int n) { return window->devices().rowOf(fleet->device(n).macDashedText()); }

    static QString cell(const TFormFleet &dialog, int row, int column)
    {
        // Assumes the cell has an item; a cell without one would be dereferenced as null.
        return dialog.DeviceTable->item(row, column)->text();
    }
    static QProgressBar *bar(const TFormFleet &dialog, int row)
    {
        // Null when that cell holds no progress bar widget.
        return qobject_cast<QProgressBar *>(dialog.DeviceTable->cellWidget(row, TFormFleet::ColProgress));
    }
    static bool runToTheEnd(TFormFleet &dialog)
    {
        dialog.StartClick();
        // Polls up to ten seconds for the run to end; a false result means it timed out, which
        // callers turn into a failed assertion.
        return QTest::qWaitFor([&] { return !dialog.isRunning(); }, 10000);
    }
};
} // namespace

TEST_F(FleetWindowTest, SelectedRowsAreUpgradedInBatchesWithAProgressBarEachAndASummary)
{
    QString error;
    // The fault is keyed here by address, so only device 4 refuses block 1 of the upload.
    ASSERT_TRUE(agent->setFirmwareFaults({{"127.0.1.4", FleetOptions::FirmwareFault::Kind::RefuseBlock, 1}}, &error));
    selectRows({rowOf(1), rowOf(2), rowOf(3), rowOf(4), rowOf(5)});
    EXPECT_EQ(window->selectedRows().size(), 5);
    prompter.fileAnswers.enqueue(firmware());
    bool shown = false;
    // `FlatButton7Click` calls this hook with the dialog it built, so everything below runs before
    // that call returns; `shown` proves that it ran.
    window->showFleet = [&](TFormFleet &dialog) {
        shown = true;
        EXPECT_EQ(dialog.windowTitle(), "Upgrade Firmware of 5 devices");
        EXPECT_EQ(dialog.DeviceTable->rowCount(), 5);
        dialog.setWaits(500, 2000, 1000);
        // Batches of two over five rows give batch numbers `row / 2 + 1`: rows 0 and 1 are batch
        // 1, rows 2 and 3 batch 2, row 4 batch 3.
        dialog.BatchesEdit->setText("2");
        dialog.MaxFailSpin->setValue(50);
        ASSERT_TRUE(runToTheEnd(dialog));
        // Batches 2, 2, 1: device 4 fails in the second, 1 of 2 (50 %) is at the limit.
        EXPECT_EQ(dialog.rollout()->outcome(), FleetRollout::Outcome::SomeFailed);
        for (int row = 0; row < 5; ++row) {
            const QString mac = cell(dialog, row, TFormFleet::ColMac);
            // Maps the row back to the device number through the MAC shown, since rows follow the
            // selection, not the device numbers.
            const int n = fleet->findDevice(mac);
            EXPECT_EQ(cell(dialog, row, TFormFleet::ColAddress), QStringLiteral("127.0.1.%1").arg(n));
            EXPECT_EQ(cell(dialog, row, TFormFleet::ColBatch), QString::number(row / 2 + 1));
            if (n == 4) {
                EXPECT_EQ(cell(dialog, row, TFormFleet::ColState), "failed");
                EXPECT_EQ(cell(dialog, row, TFormFleet::ColReason), "block 1 refused");
                // The refused device's bar stops short of full, showing how far its upload got.
                EXPECT_LT(bar(dialog, row)->value(), bar(dialog, row)->maximum());
            } else {
                EXPECT_EQ(cell(dialog, row, TFormFleet::ColState), "succeeded") << n;
                EXPECT_EQ(bar(dialog, row)->value(), bar(dialog, row)->maximum()) << n;
                EXPECT_EQ(fleet->device(n).firmwareVersion(), "2.4.2") << n;
            }
        }
        EXPECT_EQ(dialog.SummaryLabel->text(), "5 devices: 4 succeeded, 1 failed, 0 not started, 0 stopped; some failed");
        EXPECT_FALSE(dialog.StopButton->isEnabled());
        QCoreApplication::processEvents(); // the box comes after the last answer is handled
        // The closing message box repeats the summary line word for word.
        EXPECT_EQ(prompter.messages().value(0), dialog.SummaryLabel->text());
        dialog.show();
        EXPECT_TRUE(saveScreenshot(dialog, "tolvenic-fleet-upgrade.png"));
    };
    window->FlatButton7Click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(fleet->device(6).firmwareVersion(), "2.4.1"); // not selected
}

TEST_F(FleetWindowTest, AFailedCanaryLeavesTheOtherDevicesNotStarted)
{
    QString error;
    // Per the assertions below, with the default batches "1,5,25%" the first batch is a single
    // device, and its refused completion exceeds the default limit of 0 failures.
    ASSERT_TRUE(agent->setFirmwareFaults({{"1", FleetOptions::FirmwareFault::Kind::RefuseEnd, 0}}, &error));
    selectRows({rowOf(1), rowOf(2), rowOf(3)});
    prompter.fileAnswers.enqueue(firmware());
    window->showFleet = [&](TFormFleet &dialog) {
        EXPECT_EQ(dialog.BatchesEdit->text(), "1,5,25%");
        EXPECT_EQ(dialog.ParallelSpin->value(), 8);
        EXPECT_EQ(dialog.MaxFailSpin->value(), 0);
        dialog.setWaits(500, 2000, 1000);
        ASSERT_TRUE(runToTheEnd(dialog));
        EXPECT_EQ(dialog.rollout()->outcome(), FleetRollout::Outcome::StoppedByFailures);
        EXPECT_EQ(cell(dialog, 0, TFormFleet::ColReason), "completion refused");
        for (int row : {1, 2}) {
            // The devices in later batches are never contacted; their reason names the batch and
            // failure count that stopped the run.
            EXPECT_EQ(cell(dialog, row, TFormFleet::ColState), "not started");
            EXPECT_TRUE(cell(dialog, row, TFormFleet::ColReason).startsWith("not started: batch 1 had 1 failures"));
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(prompter.shown.size(), 2); // the file dialog, then the summary
        EXPECT_EQ(prompter.shown[1].kind, "warning");
    };
    window->FlatButton7Click();
    // Device 2 was selected but, per the assertions above, was left not started, so it keeps the
    // old firmware.
    EXPECT_EQ(fleet->device(2).firmwareVersion(), "2.4.1");
}

TEST_F(FleetWindowTest, SelectedRowsAreConfiguredFromOneSettingsFile)
{
    // The file carries a MAC of none of the devices, yet its settings are still applied to each
    // selected one.
    SettingsFile settings = twoPortSettings("00-11-22-33-44-55");
    settings.network.name = "Line B";
    QString error;
    ASSERT_TRUE(SettingsFile::save(dir.file("line-b.tvq"), settings, error)) << error.toStdString();
    selectRows({rowOf(2), rowOf(5)});
    prompter.fileAnswers.enqueue(dir.file("line-b.tvq"));
    window->showFleet = [&](TFormFleet &dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Configure 2 devices");
        ASSERT_TRUE(runToTheEnd(dialog));
        EXPECT_EQ(dialog.rollout()->outcome(), FleetRollout::Outcome::AllSucceeded);
        QCoreApplication::processEvents();
        EXPECT_EQ(prompter.shown.last().kind, "information");
    };
    window->FlatButton10Click();
    EXPECT_EQ(fleet->device(2).name(), "Line B");
    EXPECT_EQ(fleet->device(5).name(), "Line B");
    // Device 3 was not selected, so it keeps its own name.
    EXPECT_NE(fleet->device(3).name(), "Line B");
}

TEST_F(FleetWindowTest, EveryControlIsNamedAndClosingWhileRunningAsksFirst)
{
    QString error;
    // Device 2 never answers block 3: the run waits there until told to stop.
    ASSERT_TRUE(agent->setFirmwareFaults({{"2", FleetOptions::FirmwareFault::Kind::SilentAtBlock, 3}}, &error));
    selectRows({rowOf(2), rowOf(3)});
    prompter.fileAnswers.enqueue(firmware());
    window->showFleet = [&](TFormFleet &dialog) {
        for (QWidget *w : dialog.findChildren<QWidget *>()) {
            const bool control = qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w)
                                 || qobject_cast<QSpinBox *>(w) || qobject_cast<QTableWidget *>(w)
                                 || qobject_cast<QProgressBar *>(w);
            // A spin box owns an inner line edit that has no name of its own; skipping children of
            // spin boxes avoids flagging it.
            if (control && !qobject_cast<QSpinBox *>(w->parentWidget())) { // not a spin box's own editor
                EXPECT_FALSE(w->accessibleName().isEmpty())
                    << w->metaObject()->className() << " " << w->objectName().toStdString();
            }
        }
        // Long waits keep the run blocked at the silent device rather than letting it time out and
        // fail during the test.
        dialog.setWaits(60000, 60000, 60000);
        dialog.StartClick();
        // Waits until the first device has sent at least one block, so the run is really in
        // progress before closing is tried.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.rollout()->devices()[0].done > 0; }, 5000));
        EXPECT_TRUE(dialog.StopButton->isEnabled());
        EXPECT_FALSE(dialog.StartButton->isEnabled());
        // A "no" to the close question must keep the dialog open and the run going.
        prompter.confirmAnswers.enqueue(false);
        EXPECT_FALSE(dialog.close());
        EXPECT_TRUE(dialog.isRunning());
        // A "yes" stops the run at once: it is no longer running as soon as `close` returns.
        prompter.confirmAnswers.enqueue(true);
        dialog.close();
        EXPECT_FALSE(dialog.isRunning());
        EXPECT_EQ(dialog.rollout()->devices()[0].state, State::Stopped);
        // The device in the later batch was never started, so it stays NotStarted rather than
        // Stopped.
        EXPECT_EQ(dialog.rollout()->devices()[1].state, State::NotStarted);
    };
    window->FlatButton7Click();
    EXPECT_EQ(prompter.texts("confirm").size(), 2);
}

// "Search IP" with a range sweeps it (one request per address, the countdown after the
// last) and lists each device found once, at the address it answered from.
TEST_F(FleetWindowTest, SearchByIpSweepsARange)
{
    // A range from .2 to .30 inclusive is 30 - 2 + 1 = 29 addresses, the total checked below.
    window->askSearchAddress = [] { return std::optional<QString>("127.0.1.2-127.0.1.30"); };
    window->FlatButton3Click();
    // A new search empties the grid before any answer arrives.
    EXPECT_EQ(window->deviceCount(), 0); // the list starts again
    ASSERT_NE(window->sweep(), nullptr);
    EXPECT_EQ(window->sweep()->total(), 29u);
    EXPECT_FALSE(window->PnlTime->isHidden());
    EXPECT_FALSE(window->FlatPanel1->isEnabled());
    // The countdown timer starts only after the last request of the sweep is sent, so its being
    // active marks the end of sending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->TimerFIND->isActive(); }, 5000)) << "the sweep did not end";
    EXPECT_EQ(window->sweep()->sent(), 29u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->deviceCount() == 5; }, 3000));
    for (int n = 2; n <= 6; ++n)
        EXPECT_EQ(window->cell(rowOf(n), TFormDetect::ColAppliedIp), QStringLiteral("127.0.1.%1").arg(n));
    EXPECT_EQ(rowOf(1), -1);
    // Stop hides the countdown panel, re-enables the button panel and drops the sweep.
    window->FlatButton6Click();
    EXPECT_TRUE(window->PnlTime->isHidden());
    EXPECT_TRUE(window->FlatPanel1->isEnabled());
    EXPECT_EQ(window->sweep(), nullptr);
}

TEST_F(FleetWindowTest, StopEndsASweepAtOnce)
{
    // A /24 is 256 addresses, enough that the sweep is still sending when Stop is pressed.
    window->askSearchAddress = [] { return std::optional<QString>("127.0.4.0/24"); };
    window->FlatButton3Click();
    ASSERT_NE(window->sweep(), nullptr);
    // A guarded pointer, so the test can watch the sweep object being deleted after the window
    // lets go of it.
    const QPointer<AddressSweep> sweep = window->sweep();
    window->FlatButton6Click();
    EXPECT_EQ(window->sweep(), nullptr);
    EXPECT_TRUE(window->FlatPanel1->isEnabled());
    EXPECT_FALSE(window->TimerFIND->isActive());
    // Deletion may come through the event loop, so the test waits briefly for the pointer to
    // clear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sweep.isNull(); }, 1000));
}

TEST_F(FleetWindowTest, OneSelectedRowKeepsTheSingleDeviceUpgrade)
{
    selectRows({rowOf(3)});
    window->RGrid->setCurrentCell(rowOf(3), 0);
    bool fleetShown = false;
    // With a single row selected, the batch dialog must not appear.
    window->showFleet = [&](TFormFleet &) { fleetShown = true; };
    prompter.fileAnswers.enqueue(std::nullopt); // cancel the file dialog
    window->FlatButton7Click();
    EXPECT_FALSE(fleetShown);
    // Only the file dialog was shown; cancelling it ends the single-device upgrade with no further
    // box.
    EXPECT_EQ(prompter.shown.size(), 1);
}
