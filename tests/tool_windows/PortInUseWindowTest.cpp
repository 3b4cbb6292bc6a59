#include "tool/windows/TFormDetect.h"

#include "common/fakes/RecordingLauncher.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/logic/ToolSocket.h"

#include <gtest/gtest.h>

// Another program on the tool port (another tool, sharing the port or not): the window
// says so in a box and does not listen beside it.
TEST(TFormDetectPortInUse, ASearchSaysThePortIsInUseByAnotherProgram)
{
    FakeDevice device;
    ASSERT_TRUE(device.isValid());
    QUdpSocket otherProgram;
    ASSERT_TRUE(otherProgram.bind(QHostAddress("127.0.0.1"), device.port(),
                                  QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    TFormDetect window{device.toolOptions(), prompter, launcher, QString()};
    window.FlatButton2Click(); // Search
    EXPECT_EQ(prompter.texts("warning"),
              QStringList{QStringLiteral("UDP port %1 is in use by another program").arg(device.port())});
    EXPECT_FALSE(window.socket().isActive());
    EXPECT_TRUE(device.queued().isEmpty()); // no search request went out
}
