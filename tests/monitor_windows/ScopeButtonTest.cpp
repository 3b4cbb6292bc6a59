/*
 * Checks the Scope button of statistics windows opened through the main window: which port it
 * opens, where the scope window is recorded, the limits of one scope per device and two in all,
 * and that closing the main window stops a running scope. Tests plant devices with the fixture,
 * open statistics for them and select ports by their two-digit text; scope windows are found among
 * the visible top-level widgets.
 */
#include "tests/monitor_windows/DeviceWindowsFixture.h"

#include "monitor/diagnostics/windows/TfrmScope.h"

#include <QApplication>
#include <QPushButton>

namespace {
// The "Scope" button of the statistics windows the main window opens.
class ScopeButton : public DeviceWindowsTest {
protected:
    // Three devices with their own MACs and IPs, each given its own table row and peer port.
    const Device boiler{.label = "Boiler-3<0011223344AA>", .mac = "0011223344AA", .ip = "127.0.0.7"};
    const Device pump{.label = "Pump<0011223344BB>", .mac = "0011223344BB", .ip = "127.0.0.8"};
    const Device fan{.label = "Fan<0011223344CC>", .mac = "0011223344CC", .ip = "127.0.0.9"};

    // Only lines whose first column is in ports end up selected: {"03"} selects port 03 alone, and
    // an empty list deselects every line.
    TstatisticsFrm *statisticsWithSelection(const Device &d, const QStringList &ports)
    {
        TstatisticsFrm *stats = openStatistics(d);
        EXPECT_NE(stats, nullptr);
        stats->refresh();
        for (QTreeWidgetItem *l : stats->lines())
            l->setSelected(ports.contains(l->text(0)));
        return stats;
    }
    static QList<TfrmScope *> scopes()
    {
        QList<TfrmScope *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<TfrmScope *>(w); s && s->isVisible())
                out << s;
        return out;
    }
};
} // namespace

// With one device the row is 0, so the scope's slot and the socket record are both row 0.
TEST_F(ScopeButton, OpensTheScopeOfTheSelectedPort)
{
    const int row = addDevice(boiler);
    TstatisticsFrm *stats = statisticsWithSelection(boiler, {"03"});
    ASSERT_TRUE(stats->sButton8->isEnabled()) << "the main window gives statistics windows their scope";
    stats->sButton8->click();
    ASSERT_EQ(scopes().size(), 1);
    TfrmScope *scope = scopes()[0];
    EXPECT_EQ(scope->windowTitle(), "Scope Boiler-3<0011223344AA>/03");
    EXPECT_EQ(scope->Mac, boiler.mac);
    EXPECT_EQ(scope->PortText, "03");
    EXPECT_EQ(scope->DeviceSlot, row);
    // The socket record of the device keeps the scope, and the engine counts it as open.
    EXPECT_EQ(engine->sockets().at(row).ScopeWindow, scope);
    EXPECT_EQ(engine->openScopeWindows(), 1);
    EXPECT_EQ(scope->parentWidget(), window.get()) << "owned by the main window";
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// A wrong selection, a second scope for one device and a third scope in all are each refused with
// a message, and the count of scopes stays as it was.
TEST_F(ScopeButton, ChecksTheSelectionOneScopePerDeviceAndTwoInAll)
{
    addDevice(boiler);
    addDevice(pump);
    addDevice(fan);
    TstatisticsFrm *stats = statisticsWithSelection(boiler, {});
    stats->sButton8->click();
    EXPECT_EQ(prompter.messages(), QStringList{"port not selected"});
    stats = statisticsWithSelection(boiler, {"01", "02"});
    stats->sButton8->click();
    // Two selected ports are refused as well; neither case opened a scope.
    EXPECT_EQ(prompter.messages().last(), "Too many ports selected.");
    EXPECT_TRUE(scopes().isEmpty());

    stats = statisticsWithSelection(boiler, {"01"});
    stats->sButton8->click();
    ASSERT_EQ(scopes().size(), 1);
    prompter.clear();
    // A scope already exists for the boiler, so a second one is refused with a warning.
    stats = statisticsWithSelection(boiler, {"02"});
    stats->sButton8->click();
    EXPECT_EQ(prompter.texts("warning"), QStringList{"already scope windows"});
    EXPECT_EQ(scopes().size(), 1);

    statisticsWithSelection(pump, {"01"})->sButton8->click();
    EXPECT_EQ(scopes().size(), 2);
    prompter.clear();
    // Pump and boiler hold the two scopes, so the fan's is refused.
    statisticsWithSelection(fan, {"01"})->sButton8->click();
    EXPECT_EQ(prompter.texts("warning"), QStringList{"Can not create scope windows (max 2 windows)"});
    EXPECT_EQ(scopes().size(), 2);
    EXPECT_EQ(engine->openScopeWindows(), 2);

    // A scope opened from a statistics window stays open when that window closes.
    stats->closeRequest();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(scopes().size(), 2);
}

TEST_F(ScopeButton, ClosingTheMonitorStopsARunningScope)
{
    addDevice(boiler);
    statisticsWithSelection(boiler, {"02"})->sButton8->click();
    ASSERT_EQ(scopes().size(), 1);
    TfrmScope *scope = scopes()[0];
    // The scope's timer is run by hand and then its start button is clicked, which queues command
    // 20 for port 02 at the boiler's address and row 0's peer port.
    scope->Timer2Timer();
    scope->sButton1->click();
    EXPECT_TRUE(sent().contains("20 02 @127.0.0.7:4100"));
    // The sender is started only now, so the stop request the close makes can leave.
    engine->state().sender.start();
    const int before = engine->sender().sentCount();
    window->close();
    EXPECT_TRUE(engine->sendQueue().isEmpty());
    // Exactly one more frame went out while the window closed, and nothing is left in the queue.
    EXPECT_EQ(engine->sender().sentCount(), before + 1) << "the scope stop left before the sender stopped";
    EXPECT_EQ(engine->openScopeWindows(), 0);
    // The log records the stop request with the device's MAC and port.
    EXPECT_TRUE(systemLog().contains("Scope Stop req. CMD<21>, Mac<0011223344AA>,Port<02>"));
}
