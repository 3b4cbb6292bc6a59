#include "tool/windows/TFormDetect.h"

#include "common/fakes/RecordingLauncher.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tests/monitor_windows/Screenshot.h"
#include "tests/support/TempDir.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/logic/FirmwareTransfer.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/DeviceAnnouncement.h"
#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareChecksum.h"
#include "tool/protocol/FirmwareMessage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {
// The main window with two devices listed, the second selected, and a fake device
// behind the socket that plays the upgrade's other side.
class FirmwareUpgradeWindowTest : public ::testing::Test {
protected:
    FakeDevice device;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    TFormDetect window{device.toolOptions(), prompter, launcher, QString()};
    TempDir dir;
    const QString mac = "00-1A-2B-3C-4D-02";

    void SetUp() override
    {
        ASSERT_TRUE(device.isValid());
        for (int n = 1; n <= 2; ++n) {
            window.UDPServerUDPRead(DeviceAnnouncement{QStringLiteral("00-1A-2B-3C-4D-0%1").arg(n),
                                                       QStringLiteral("127.0.0.1%1").arg(n), "127.0.0.1", "255.0.0.0",
                                                       QStringLiteral("Line %1").arg(n), "127.0.0.1", "2.4.1", "CB-4100"}
                                        .build());
        }
        window.RGrid->setCurrentCell(1, 0);
    }

    QString firmwareFile(int size)
    {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes.append(char(i * 5 + 1));
        dir.write("qx4702.bin", bytes);
        return dir.file("qx4702.bin");
    }

    // The window sends from inside its handlers and loopback delivers at once: what it
    // sent is queued at the device by the time a handler returns, so "nothing was sent"
    // is device.hasPending() being false, with no wait.

    // The next firmware message the window sent.
    FirmwareMessage next()
    {
        const QNetworkDatagram datagram = device.receive(3000);
        EXPECT_TRUE(datagram.isValid()) << "no firmware message";
        return FirmwareMessage::read(datagram.data()).value_or(FirmwareMessage{});
    }

    // Answers and lets the window take the answer (and send what follows).
    void answer(quint64 blockNumber, quint8 status = 0x00)
    {
        device.reply(FirmwareAnswer::build(mac, blockNumber, status));
        EXPECT_TRUE(QTest::qWaitFor([&] { return device.hasPending() || !window.firmware().isRunning(); }, 3000));
    }

    bool restored()
    {
        return window.FlatPanel1->isEnabled() && window.FlatPanel2->isEnabled() && window.FlatButton1->isEnabled()
            && window.FlatPanel3->isHidden();
    }
};
} // namespace

TEST_F(FirmwareUpgradeWindowTest, NothingHappensWithoutADevice)
{
    window.clearList();
    window.FlatButton7Click(); // an unscripted file dialog would throw
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(FirmwareUpgradeWindowTest, CancellingTheFileDialogLeavesTheSocketInactiveAndThePanelsEnabled)
{
    ASSERT_TRUE(window.socket().activate());
    prompter.fileAnswers.enqueue(std::nullopt);
    window.FlatButton7Click();
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].kind, "open");
    EXPECT_EQ(prompter.shown[0].text, "Import Configuration from file");
    EXPECT_FALSE(window.socket().isActive());
    EXPECT_TRUE(restored());
    EXPECT_EQ(window.FUWait->text(), "Sending Firmware...");
    EXPECT_FALSE(device.hasPending());
}

TEST_F(FirmwareUpgradeWindowTest, ATransferShowsItsProgressAndEndsWithSuccess)
{
    const QString file = firmwareFile(300);
    prompter.fileAnswers.enqueue(file);
    window.show();
    QTest::mouseClick(window.FlatButton7, Qt::LeftButton);

    FirmwareMessage m = next();
    const QByteArray first = dir.read("qx4702.bin").left(128);
    EXPECT_EQ(m, FirmwareMessage::block(mac, 0, first, FirmwareChecksum::of(first)));
    EXPECT_TRUE(window.FlatPanel3->isVisible());
    EXPECT_TRUE(window.FUWait->isVisible());
    EXPECT_EQ(window.FUWait->text(), "Sending Firmware...");
    EXPECT_EQ(window.UpdateProgress->maximum(), 300);
    EXPECT_EQ(window.UpdateProgress->value(), 0);
    EXPECT_FALSE(window.FlatPanel1->isEnabled());
    EXPECT_FALSE(window.FlatPanel2->isEnabled());
    EXPECT_FALSE(window.FlatButton1->isEnabled());

    answer(0);
    EXPECT_EQ(next().blockNumber, 1u);
    EXPECT_EQ(window.UpdateProgress->value(), 128);
    // The progress panel mid-transfer, for the README (and beside the test binary for a look).
    EXPECT_TRUE(saveScreenshot(window, "tolvenic-firmware.png"));
    EXPECT_TRUE(window.grab().save(QStringLiteral(TEST_BINARY_DIR) + "/tolvenic-firmware.png"));
    answer(1);
    m = next();
    EXPECT_EQ(m.count, 44u);
    EXPECT_EQ(window.UpdateProgress->value(), 256);
    answer(2);
    m = next();
    EXPECT_EQ(m, FirmwareMessage::end(mac, 3, 300, FirmwareChecksum::of(dir.read("qx4702.bin"))));
    EXPECT_EQ(window.UpdateProgress->value(), 300);
    EXPECT_EQ(window.FUWait->text(), "Waiting For Complete");
    // The caption blinks with the seconds of the wait.
    emit window.firmware().completionSecond(1);
    EXPECT_EQ(window.FUWait->text(), "");
    emit window.firmware().completionSecond(2);
    EXPECT_EQ(window.FUWait->text(), "Waiting For Complete");

    EXPECT_TRUE(prompter.messages().isEmpty());
    // No box opens inside the handling of the device's answer (it comes right after).
    QStringList shownWhileHandled{"not finished"};
    QObject::connect(&window.firmware(), &FirmwareTransfer::finished, &window,
                     [&] { shownWhileHandled = prompter.messages(); });
    answer(3);
    EXPECT_EQ(shownWhileHandled, QStringList{});
    QCoreApplication::processEvents(); // the box comes once the answer is handled
    EXPECT_EQ(prompter.messages(), QStringList{"Updating firmware was successful"});
    EXPECT_TRUE(restored());
    EXPECT_TRUE(window.FUWait->isHidden());
    EXPECT_TRUE(window.socket().isActive());
}

TEST_F(FirmwareUpgradeWindowTest, RefusalsAndSilenceEndWithTheFailureMessage)
{
    struct Case { const char *what; int refuseBlock; bool refuseEnd; const char *reason; };
    const Case cases[] = {{"block 1 refused", 1, false, "block 1 refused"},
                          {"end refused", -1, true, "completion refused"},
                          {"block 0 silent", -2, false, "no answer to block 0"}};
    window.firmware().setBlockWaitMs(200);
    for (const auto &c : cases) {
        prompter.clear();
        prompter.fileAnswers.enqueue(firmwareFile(300));
        window.FlatButton7Click();
        int sent = 0;
        while (window.firmware().isRunning()) {
            const FirmwareMessage m = next();
            ++sent;
            if (c.refuseBlock == -2) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !window.firmware().isRunning(); }, 3000)) << c.what;
                break;
            }
            const bool refuse = m.kind == FirmwareMessage::End ? c.refuseEnd : int(m.blockNumber) == c.refuseBlock;
            answer(m.blockNumber, refuse ? 0x02 : 0x00);
        }
        QCoreApplication::processEvents(); // the box comes once the answer is handled
        EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("Updating firmware was failed\r") + c.reason}) << c.what;
        EXPECT_TRUE(restored()) << c.what;
        EXPECT_FALSE(device.hasPending()) << c.what << ": nothing after the failure";
        EXPECT_EQ(sent, c.refuseBlock == 1 ? 2 : c.refuseEnd ? 4 : 1) << c.what;
    }
}

TEST_F(FirmwareUpgradeWindowTest, AFileThatCannotBeOpenedIsReportedAndNothingIsSent)
{
    prompter.fileAnswers.enqueue(dir.file("absent.bin"));
    window.FlatButton7Click();
    ASSERT_EQ(prompter.texts("warning").size(), 1);
    EXPECT_TRUE(prompter.texts("warning")[0].contains("absent.bin: No such file or directory"))
        << prompter.texts("warning")[0].toStdString();
    EXPECT_TRUE(restored());
    EXPECT_FALSE(device.hasPending());
}

TEST_F(FirmwareUpgradeWindowTest, ANameWithoutExtensionMeansTheBinFile)
{
    firmwareFile(10);
    prompter.fileAnswers.enqueue(dir.file("qx4702"));
    window.FlatButton7Click();
    EXPECT_EQ(next().count, 10u);
    EXPECT_TRUE(window.firmware().isRunning());
    window.firmware().cancel();
    EXPECT_TRUE(restored());
}

TEST_F(FirmwareUpgradeWindowTest, ClosingDuringATransferAsksWhetherToStop)
{
    prompter.fileAnswers.enqueue(firmwareFile(300));
    window.show();
    window.FlatButton7Click();
    next();
    prompter.confirmAnswers.enqueue(false);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.firmware().isRunning());
    EXPECT_EQ(prompter.texts("confirm").size(), 1);

    prompter.confirmAnswers.enqueue(true);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.firmware().isRunning());
    EXPECT_EQ(window.firmware().outcome(), FirmwareTransfer::Outcome::Cancelled);
    EXPECT_TRUE(prompter.messages().isEmpty());
    answer(0);
    QCoreApplication::processEvents(); // the late answer reaches the window, if it still listens
    EXPECT_FALSE(device.hasPending());
}

TEST_F(FirmwareUpgradeWindowTest, AnEmptyFileSendsOnlyTheEndMessageAndTheBarStaysAtZero)
{
    prompter.fileAnswers.enqueue(firmwareFile(0));
    window.FlatButton7Click();
    const FirmwareMessage end = next();
    EXPECT_EQ(end, FirmwareMessage::end(mac, 0, 0, 4294967295u));
    EXPECT_EQ(window.UpdateProgress->value(), 0);
    EXPECT_GT(window.UpdateProgress->maximum(), 0); // not a busy indicator
    EXPECT_EQ(window.FUWait->text(), "Waiting For Complete");
    answer(0);
    QCoreApplication::processEvents(); // the box comes once the answer is handled
    EXPECT_EQ(prompter.messages(), QStringList{"Updating firmware was successful"});
    EXPECT_EQ(window.UpdateProgress->value(), 0);
}

TEST_F(FirmwareUpgradeWindowTest, AnotherUserLettingGoOfTheSocketDoesNotCutTheTransfer)
{
    // The configure dialog holds the shared socket while it is open; the upgrade must keep
    // the port for itself, so the dialog closing in the middle does not close it.
    const int dialog = 0;
    ASSERT_TRUE(window.socket().activate(&dialog));
    prompter.fileAnswers.enqueue(firmwareFile(300));
    window.FlatButton7Click();
    EXPECT_EQ(next().blockNumber, 0u);
    window.socket().deactivate(&dialog);
    EXPECT_TRUE(window.socket().isActive());
    answer(0);
    EXPECT_EQ(next().blockNumber, 1u);
    answer(1);
    EXPECT_EQ(next().blockNumber, 2u);
    answer(2);
    EXPECT_EQ(next().kind, FirmwareMessage::End);
    answer(3);
    QCoreApplication::processEvents(); // the box comes once the answer is handled
    EXPECT_EQ(prompter.messages(), QStringList{"Updating firmware was successful"});
}
