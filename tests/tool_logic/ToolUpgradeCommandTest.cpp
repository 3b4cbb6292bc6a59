/*
 * Tests parsing of the upgrade command, its failures before any firmware is sent, and the two
 * output styles of UpgradeProgress. parse normalises the MAC, keeps the firmware path as given,
 * and converts the block and completion waits from seconds to milliseconds. Those waits may appear
 * anywhere among the operands. The run cases point the network options at a FakeDevice and check
 * two failures. An unreadable file is a bad argument and nothing is sent. A port that another
 * socket already holds is a network error, and the message names that port. UpgradeProgress prints
 * one line per tenth on a plain stream, or redraws a single bar on a terminal.
 */
#include "tool/logic/ToolCommandLine.h"
#include "tool/logic/UpgradeProgress.h"

#include "tests/support/TempDir.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareMessage.h"

#include <gtest/gtest.h>

#include <QTextStream>
#include <QThread>

using Kind = ToolCommandLine::Kind;

TEST(ToolUpgradeCommand, ParsesTheDeviceTheFileAndTheWaits)
{
    // --port is a global option, so it may come before the command name.
    auto command = ToolCommandLine::parse({"--port", "3000", "upgrade", "00:1a:2b:3c:4d:5e", "fw.bin"});
    ASSERT_EQ(command.kind, Kind::Upgrade) << command.error.toStdString();
    EXPECT_EQ(command.upgradeMac, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(command.upgradeFile, "fw.bin");
    EXPECT_EQ(command.blockWaitMs, 4000);
    // Without wait options the block wait is 4000 ms and the completion wait is 41000 ms.
    EXPECT_EQ(command.completionWaitMs, 41000);
    EXPECT_EQ(command.network.port, 3000);

    // The waits may come before, between or after the device and the file.
    for (const QStringList &arguments :
         {QStringList{"upgrade", "001A2B3C4D5E", "fw.bin", "--block-timeout", "0.25", "--complete-timeout=2"},
          QStringList{"upgrade", "--block-timeout", "0.25", "001A2B3C4D5E", "--complete-timeout=2", "fw.bin"},
          QStringList{"upgrade", "--complete-timeout=2", "--block-timeout=0.25", "001A2B3C4D5E", "fw.bin"}}) {
        // "--block-timeout 0.25" becomes 250 ms and "--complete-timeout=2" becomes 2000 ms,
        // whatever the order.
        command = ToolCommandLine::parse(arguments);
        ASSERT_EQ(command.kind, Kind::Upgrade) << arguments.join(' ').toStdString() << ": " << command.error.toStdString();
        EXPECT_EQ(command.upgradeMac, "00-1A-2B-3C-4D-5E");
        EXPECT_EQ(command.upgradeFile, "fw.bin");
        EXPECT_EQ(command.blockWaitMs, 250);
        EXPECT_EQ(command.completionWaitMs, 2000);
    }
    // "-" is kept as the file name; parse does not treat it as anything special.
    command = ToolCommandLine::parse({"upgrade", "001A2B3C4D5E", "-"});
    ASSERT_EQ(command.kind, Kind::Upgrade) << command.error.toStdString();
    EXPECT_EQ(command.upgradeFile, "-");
}

TEST(ToolUpgradeCommand, BadArgumentsAreRefused)
{
    struct Case { const char *what; QStringList arguments; const char *errorContains; };
    // In "an option for a file", "--block-timeout 2" is taken as the option and its value, so the
    // firmware file is still missing.
    const Case cases[] = {
        {"nothing", {"upgrade"}, "needs the MAC address of the device and the firmware file"},
        {"no file", {"upgrade", "00-1A-2B-3C-4D-5E"}, "firmware file"},
        {"an option for a file", {"upgrade", "00-1A-2B-3C-4D-5E", "--block-timeout", "2"}, "firmware file"},
        {"bad MAC", {"upgrade", "00-1A-2B", "fw.bin"}, "'00-1A-2B' is not a MAC address"},
        {"zero wait", {"upgrade", "00-1A-2B-3C-4D-5E", "fw.bin", "--block-timeout", "0"}, "--block-timeout: '0'"},
        {"wordy wait", {"upgrade", "00-1A-2B-3C-4D-5E", "fw.bin", "--complete-timeout", "long"}, "--complete-timeout"},
        {"wait not a number", {"upgrade", "00-1A-2B-3C-4D-5E", "fw.bin", "--block-timeout", "nan"}, "--block-timeout: 'nan'"},
        {"endless wait", {"upgrade", "00-1A-2B-3C-4D-5E", "fw.bin", "--complete-timeout", "inf"}, "--complete-timeout: 'inf'"},
        {"unknown option", {"upgrade", "00-1A-2B-3C-4D-5E", "fw.bin", "--retry", "3"}, "unknown argument '--retry'"},
        {"a third operand", {"upgrade", "00-1A-2B-3C-4D-5E", "fw.bin", "more.bin"}, "unexpected argument 'more.bin'"},
    };
    for (const auto &c : cases) {
        const auto command = ToolCommandLine::parse(c.arguments);
        EXPECT_EQ(command.kind, Kind::Invalid) << c.what;
        EXPECT_TRUE(command.error.contains(c.errorContains)) << c.what << ": " << command.error.toStdString();
    }
    // The help text shows the upgrade usage with both wait options.
    EXPECT_TRUE(ToolCommandLine::helpText().contains("upgrade MAC FILE [--block-timeout S] [--complete-timeout S]"));
}

TEST(ToolUpgradeCommand, AnUnreadableFileIsABadArgumentAndNothingIsSent)
{
    FakeDevice fake;
    ASSERT_TRUE(fake.isValid());
    TempDir dir;
    ToolCommandLine::Command command =
        ToolCommandLine::parse({"upgrade", "00-1A-2B-3C-4D-5E", dir.file("none.bin")});
    command.network = fake.toolOptions();
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    EXPECT_EQ(ToolCommandLine::run(command, out, err), ToolCommandLine::BadArguments);
    err.flush();
    EXPECT_TRUE(errText.contains("none.bin: No such file or directory")) << errText.toStdString();
    // run() returns after whatever it sent; loopback has delivered it by then.
    EXPECT_FALSE(fake.hasPending());
}

TEST(ToolUpgradeCommand, APortInUseIsANetworkError)
{
    FakeDevice fake;
    ASSERT_TRUE(fake.isValid());
    QUdpSocket holder;
    // run must then fail to bind the tool port, return NetworkError and name the port number in
    // its message.
    ASSERT_TRUE(holder.bind(QHostAddress("127.0.0.1"), fake.port())); // exclusive
    TempDir dir;
    // A small readable firmware file, so the only failure left is the port.
    dir.write("fw.bin", QByteArray(10, 'x'));
    ToolCommandLine::Command command = ToolCommandLine::parse({"upgrade", "00-1A-2B-3C-4D-5E", dir.file("fw.bin")});
    command.network = fake.toolOptions();
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    EXPECT_EQ(ToolCommandLine::run(command, out, err), ToolCommandLine::NetworkError);
    err.flush();
    EXPECT_TRUE(errText.contains(QString::number(fake.port()))) << errText.toStdString();
}

TEST(UpgradeProgress, ALinePerTenthWhenNotATerminal)
{
    QString text;
    QTextStream stream(&text);
    // false selects the plain output that is not a terminal.
    UpgradeProgress progress(stream, false);
    // The calls acknowledge 128, 256 and so on up to 896 bytes, then 1000. Each step of 12.8 %
    // lands in a new tenth, so each call prints a line. The percentage is cut, not rounded: 128 of
    // 1000 prints 12 % and 896 prints 89 %.
    for (qint64 bytes = 128; bytes < 1000; bytes += 128)
        progress.acknowledged(bytes, 1000);
    progress.acknowledged(1000, 1000);
    // On a plain stream the completion wait prints "Waiting For Complete" once, without seconds,
    // however many times it is reported; done adds no further output here.
    progress.waitingForCompletion(0);
    progress.waitingForCompletion(1);
    progress.done();
    stream.flush();
    EXPECT_EQ(text, "12% (128 of 1000 bytes)\n"
                    "25% (256 of 1000 bytes)\n"
                    "38% (384 of 1000 bytes)\n"
                    "51% (512 of 1000 bytes)\n"
                    "64% (640 of 1000 bytes)\n"
                    "76% (768 of 1000 bytes)\n"
                    "89% (896 of 1000 bytes)\n"
                    "100% (1000 of 1000 bytes)\n"
                    "Waiting For Complete\n");
}

TEST(UpgradeProgress, ABarRedrawnOnATerminal)
{
    QString text;
    QTextStream stream(&text);
    // true selects the terminal style: one line rewritten in place.
    UpgradeProgress progress(stream, true);
    progress.acknowledged(50, 100);
    progress.waitingForCompletion(3);
    progress.done();
    stream.flush();
    // At 50 % half of the 30 bar cells are '#'. Each redraw starts with '\r'. The waiting text is
    // padded to the bar's length so it fully covers the old bar, and done ends the line with '\n'.
    const QString bar = "[###############...............]  50% (50 of 100 bytes)";
    EXPECT_EQ(text, "\r" + bar + "\r" + QString("Waiting For Complete (3 s)").leftJustified(bar.size()) + "\n");
}
