#pragma once

#include "tests/e2e/ProcessHelpers.h"
#include "tests/monitor_windows/DeviceWindowsFixture.h"

#include <QProcess>

// The monitor's windows with the simulated fleet on loopback: the devices come
// up in the tree, a statistics window opened from the tree shows what the
// simulator reports, and its Reset and Clear reach the simulator.
class WithSimulator : public DeviceWindowsTest {
protected:
    void SetUp() override
    {
        DeviceWindowsTest::SetUp();
        engine->state().sender.start();
        engine->startAliveChecks();
        sim.setProgram(QStringLiteral(TEST_BINARY_DIR "/calderbeam-sim"));
        sim.setArguments(QStringList{"--devices", "5", "--monitor", QStringLiteral("127.0.0.1:%1").arg(engine->server().localPort()),
                                     "--report-interval", QString::number(reportIntervalMs()), "--tool-port",
                                     "0", "--verbose"});
        sim.setProcessChannelMode(QProcess::MergedChannels);
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(5000));
    }
    // How often the simulated devices report their ports.
    virtual int reportIntervalMs() const { return 300; }
    void TearDown() override
    {
        e2e::terminate(sim, 5000);
        DeviceWindowsTest::TearDown();
    }
    QString simOutput()
    {
        output += QString::fromUtf8(sim.readAll());
        return output;
    }

    bool waitForFleet()
    {
        return e2e::waitFor([&] {
            engine->TreeTimerTimer();
            TreeNode *sub = subGroupNode("Default", "Default");
            return sub && sub->childCount() == 5;
        });
    }
    TreeNode *nodeOfModel(const QString &model)
    {
        TreeNode *sub = subGroupNode("Default", "Default");
        for (int i = 0; i < sub->childCount(); ++i) {
            const QString label = sub->child(i)->text();
            const int row = engine->deviceTable().findRowByMac(label.mid(label.indexOf('<') + 1, 12));
            if (row >= 0 && engine->deviceTable().cell(row, DeviceTable::Model) == model)
                return sub->child(i);
        }
        return nullptr;
    }

    QProcess sim;
    QString output;
};
