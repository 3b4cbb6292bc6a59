/*
 * Runs the device windows against a fleet of simulated devices that really answer over the
 * network, waiting on the event loop for their replies. The first test opens a statistics window
 * from the tree, waits for the port-by-port chain to fill sixteen lines, then resets port 1 and
 * clears all counters and checks the simulator's output and the system log. The second test opens
 * the Default/Default device list, waits for all five devices, and from it opens statistics and
 * the configuration window; screenshots are taken along the way.
 */
#include "tests/monitor_windows/WithSimulatorFixture.h"
#include "tests/e2e/ProcessHelpers.h"
#include "tests/monitor_windows/Screenshot.h"

#include "monitor/organisation/TreeCommands.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QUdpSocket>

#include <csignal>

namespace {

using e2e::waitFor;


TEST_F(WithSimulator, StatisticsFromTheTreeShowLiveCountersAndReachTheDevice)
{
    // The fleet must have reported in before any of its devices is in the tree.
    ASSERT_TRUE(waitForFleet()) << simOutput().toStdString();
    TreeNode *device = nodeOfModel("CB-1600");
    ASSERT_NE(device, nullptr);
    const QString label = device->text();
    // The MAC is the twelve characters after '<' in the node's label, and it finds the device's
    // table row.
    const int row = engine->deviceTable().findRowByMac(label.mid(label.indexOf('<') + 1, 12));
    ASSERT_GE(row, 0);
    const QString mac = engine->deviceTable().cell(row, DeviceTable::Mac);

    // The tree's double click on the device node opens its statistics window.
    window->commands().doubleClick(device, true);
    // Devices the fleet announces sit under the Default group and sub group, so the caption is
    // built with both.
    auto *stats = child<TstatisticsFrm>(DeviceWindows::statisticsCaption(
        "Default", "Default", label, engine->deviceTable().cell(row, DeviceTable::IP)));
    ASSERT_NE(stats, nullptr);
    // Its opening timer fires on its own and the chain asks the device port by port.
    ASSERT_TRUE(waitFor([&] { return stats->MaxPorts > 0 && !stats->collectingDetails(); }, 15000));
    // The CB-1600 has sixteen ports, and the chain got one answer for each.
    EXPECT_EQ(stats->MaxPorts, 16);
    EXPECT_EQ(stats->PortChain.received(), 16);
    // lines() only changes on refresh(), so each poll refreshes before it counts.
    ASSERT_TRUE(waitFor([&] {
        stats->refresh();
        return stats->lines().size() == 16;
    }));
    // Counters arrive after the names, so the test waits until the first line is named and has
    // sent something.
    ASSERT_TRUE(waitFor([&] {
        stats->refresh();
        return stats->lines()[0]->text(TstatisticsFrm::NameColumn) == "TCP_Server"
            && stats->lines()[0]->text(TstatisticsFrm::TxColumn).toLongLong() > 0;
    })) << stats->lines()[0]->text(TstatisticsFrm::NameColumn).toStdString();
    stats->lines()[1]->setSelected(true);
    saveScreenshot(*stats->parentWidget(), "statistics-window.png");
    stats->lines()[1]->setSelected(false);

    // Reset of port 1: the device closes it at once and reports so.
    stats->lines()[0]->setSelected(true);
    // Exactly one yes is queued, for the reset's confirmation.
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    stats->sButton1Click();
    // The reset count is written to DeviceDetail as soon as the request is made, before the device
    // answers.
    EXPECT_EQ(engine->detail().read(mac, "PORT_COUNT_RS_01"), "1");
    EXPECT_TRUE(waitFor([&] { return simOutput().contains("port 1 reset"); })) << simOutput().toStdString();

    // Clear all: the device clears its counters and says so; the monitor empties them.
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    stats->sButton6Click();
    // The device's answer to command 40 shows up in the system log.
    EXPECT_TRUE(waitFor([&] { return systemLog().contains("CMD<40>Received. All Ports clear ok."); }));
    // Neither button may have ended in a message to the operator.
    EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join('|').toStdString();
}

TEST_F(WithSimulator, DeviceListAndConfigurationShowWhatTheDevicesReport)
{
    ASSERT_TRUE(waitForFleet()) << simOutput().toStdString();
    // A fixed size keeps the screenshots the same between runs.
    window->resize(1100, 760);
    window->commands().showDeviceList(subGroupNode("Default", "Default"));
    auto *list = child<TdeviceViewFrm>("Default/Default");
    ASSERT_NE(list, nullptr);
    list->Timer1Timer();
    // The list is re-read until all five devices are there and each one's UserRole value is 4, so
    // half-filled entries are never checked.
    ASSERT_TRUE(waitFor([&] {
        list->refresh();
        if (list->entries().size() != 5)
            return false;
        for (QTreeWidgetItem *e : list->entries())
            if (e->data(0, Qt::UserRole).toInt() != 4)
                return false;
        return true;
    }));
    QTreeWidgetItem *big = nullptr;
    for (QTreeWidgetItem *e : list->entries()) {
        EXPECT_FALSE(e->text(TdeviceViewFrm::StartColumn).isEmpty());
        if (e->text(TdeviceViewFrm::ModelColumn) == "CB-1600")
            big = e;
    }
    // The large model must be among the entries for the selection below.
    ASSERT_NE(big, nullptr);
    // With no entry selected, the button only tells the operator.
    list->sButton1Click();
    EXPECT_EQ(prompter.messages(), QStringList{"device not selected"});
    big->setSelected(true);
    list->sButton1Click();
    // The selected device's statistics window takes a slot and becomes the newest sub window.
    EXPECT_EQ(engine->statisticsSlots().count(), 1);
    auto *stats = qobject_cast<TstatisticsFrm *>(window->MdiArea->subWindowList().last()->widget());
    ASSERT_NE(stats, nullptr);
    stats->Timer1Timer();
    ASSERT_TRUE(waitFor([&] {
        stats->refresh();
        return !stats->collectingDetails() && !stats->lines().isEmpty()
            && stats->lines()[0]->text(TstatisticsFrm::TxColumn) != "0";
    }));
    list->parentWidget()->resize(780, 230);
    QCoreApplication::processEvents();
    saveScreenshot(*list->parentWidget(), "device-list-window.png");
    // Events are processed after tiling so the layout is done before the picture is grabbed.
    window->TileClick();
    QCoreApplication::processEvents();
    saveScreenshot(*window, "main-window-device-windows.png");

    // The second button opens the shared configuration window for the selected device, which then
    // collects its settings.
    list->sButton2Click();
    ASSERT_TRUE(configuration->isVisible());
    ASSERT_TRUE(waitFor([&] { return !configuration->collecting(); }));
    // The grid holds one row per port the device reported.
    EXPECT_EQ(configuration->AdvStringGrid1->rowCount(), configuration->portCount);
    EXPECT_TRUE(configuration->sRichEdit1->toPlainText().contains("Model=CB-1600"));
    ASSERT_GT(configuration->AdvStringGrid1->columnCount(), 5);
    EXPECT_EQ(configuration->AdvStringGrid1->horizontalHeaderItem(0)->text(), "No");
    // The only message is the "device not selected" from the first click.
    EXPECT_TRUE(prompter.messages().size() == 1) << prompter.messages().join('|').toStdString();
    saveScreenshot(*configuration, "configuration-window.png");
    configuration->hide();
}

} // namespace
