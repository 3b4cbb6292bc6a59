/*
 * Runs TConfigForm against a simulated fleet inside the test process. It reads a device into the
 * dialog, edits and applies it, then checks the fleet device's own state, and it saves screenshots
 * of the dialog's three pages. Before any test runs, SetUp starts the fleet and creates the socket
 * from the fleet's tool options and then the dialog on that socket. readDevice prepares the dialog
 * for one fleet device and waits until all of that device's settings have arrived.
 */
#include "tool/windows/TConfigForm.h"

#include "common/fakes/ScriptedPrompter.h"
#include "sim/logic/Fleet.h"
#include "sim/logic/SimDevice.h"
#include "sim/logic/ToolAgent.h"
#include "tests/monitor_windows/Screenshot.h"
#include "tests/tool_windows/InProcessFleet.h"
#include "tool/logic/ToolSocket.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUdpSocket>

namespace {
// The configure dialog against the simulated fleet in this process: the tool on
// 127.0.0.1, the fleet's responder on 127.0.0.2, on a port free on both.
class ConfigureWithSimulator : public ::testing::Test {
protected:
    InProcessFleet sim;
    // Members are initialized in declaration order, so sim exists when this reference binds to its
    // fleet.
    std::unique_ptr<Fleet> &fleet = sim.fleet;
    std::unique_ptr<ToolSocket> socket;
    ScriptedPrompter prompter;
    std::unique_ptr<TConfigForm> form;

    void SetUp() override
    {
        // An empty error string means the fleet started.
        const QString error = sim.start(4);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The socket is built from sim.tool only after start has filled it.
        socket = std::make_unique<ToolSocket>(sim.tool);
        form = std::make_unique<TConfigForm>(*socket, prompter);
    }

    // The dialog is destroyed in TearDown, ahead of the fixture members it uses.
    void TearDown() override { form.reset(); }

    // Returns false if the dialog refuses to prepare. Otherwise it waits up to 3000 ms for all
    // three tabs to be enabled, one serial row per port, and a baud rate in the last row.
    bool readDevice(int index)
    {
        const SimDevice &d = fleet->device(index);
        if (!form->prepareForDevice(d.model(), d.macDashedText(), d.firmwareVersion()))
            return false;
        return QTest::qWaitFor(
            [&] {
                return form->tabPanel1->isEnabled() && form->tabPanel2->isEnabled() && form->tabPanel3->isEnabled()
                       && form->SerialGrid->rowCount() == d.portCount()
                       && !form->SerialGrid->text(d.portCount() - 1, TConfigForm::SerBaudrate).isEmpty();
            },
            3000);
    }
};
} // namespace

TEST_F(ConfigureWithSimulator, ReadsChangesAndAppliesADevice)
{
    ASSERT_TRUE(readDevice(3)); // CB-4400, four ports
    EXPECT_EQ(form->DeviceNameText->text(), fleet->device(3).name());
    EXPECT_EQ(form->OpGrid->rowCount(), 4);
    form->DeviceNameText->setText("Kiln renamed");
    // Grid row 2 matches fleet port(3), so the fleet numbers its ports from 1.
    form->SerialGrid->model()->setData(form->SerialGrid->model()->index(2, TConfigForm::SerBaudrate), "57600");
    form->FlatButton1Click();
    // The Apply button is disabled during the apply, so its return marks the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->FlatButton1->isEnabled(); }, 3000));
    QCoreApplication::processEvents(); // the box comes once the answer is handled
    EXPECT_EQ(prompter.messages(), QStringList{"Configuration was successfully applied"});
    EXPECT_EQ(fleet->device(3).name(), "Kiln renamed");
    // The device stores the baud rate as a list index rather than as text.
    EXPECT_EQ(fleet->device(3).port(3)->baudRate, 9); // "57600"
    EXPECT_EQ(fleet->device(3).port(1)->baudRate, 6); // unchanged "9600"
}

TEST_F(ConfigureWithSimulator, ScreenshotsOfTheThreePages)
{
    ASSERT_TRUE(readDevice(4)); // CB-8800: eight ports and a LAN port
    form->show();
    EXPECT_TRUE(form->LANPortPanel->isVisible());
    // The second IP address field is filled from the device's LAN port.
    EXPECT_EQ(form->IPAddressText2->text(), "172.16.4.1");
    const char *names[] = {"tolvenic-configure-network.png", "tolvenic-configure-operation.png",
                           "tolvenic-configure-serial.png"};
    for (int page = 0; page < 3; ++page) {
        // Pages 0 to 2 follow the order of the names: network, operation, serial.
        form->ConfigTab->setCurrentIndex(page);
        EXPECT_TRUE(saveScreenshot(*form, names[page]));
    }
}
