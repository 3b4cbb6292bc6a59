#include "tool/windows/TConfigForm.h"

#include "common/fakes/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TwoPortSettings.h"
#include "tests/tool_logic/FakeDevice.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/SettingsFile.h"

#include <gtest/gtest.h>

// A port alias that is not UTF-8 goes through the configure dialog (read from the device
// or imported, then applied or exported) as the very bytes the device holds.
TEST(TConfigFormAliasBytes, AnAliasThatIsNotUtf8IsAppliedAndExportedUnchanged)
{
    const char *const mac = "02-CB-00-00-00-03";
    FakeDevice device;
    ASSERT_TRUE(device.isValid());
    ScriptedPrompter prompter;
    ToolSocket socket{device.toolOptions()};
    TConfigForm form{socket, prompter};
    TempDir dir;
    QByteArray file = twoPortSettings(mac).build();
    const QByteArray alias = QByteArray("caf\xE9\xFF", 5) + QByteArray(11, '\0');
    file.replace(81 + 41 + 12, 16, alias);
    dir.write("in.tvq", file);

    ASSERT_TRUE(form.prepareFromFile(dir.file("in.tvq"), "CB-4400", mac, "2.4.1"));
    prompter.fileAnswers.enqueue(dir.file("out.tvq"));
    form.FlatButton9Click();
    EXPECT_EQ(dir.read("out.tvq"), file);

    form.FlatButton1Click();
    QByteArrayList sent;
    while (sent.size() < 6) {
        const QNetworkDatagram d = device.receive();
        if (!d.isValid())
            break;
        sent << d.data();
    }
    ASSERT_EQ(sent.size(), 6);
    EXPECT_EQ(sent[2].mid(12, 16), alias); // the second operation record
    EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join('\n').toStdString();
}
