#include "tests/monitor_core/EngineFixture.h"
#include "tests/support/FileSizeLimit.h"

#include "monitor/core/DeviceTable.h"

// A disk that fills up: files of the monitor larger than the limit cannot be
// written, smaller ones (the logs, the tree file) still can. DeviceList.txt always
// holds 200 lines, about 12 KB.
class FileSaveFailure : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine->fileSaveFailed = [this](const QString &path, const QString &reason) {
            notices << path;
            reasons << reason;
        };
    }
    void report(int i)
    {
        const QByteArray mac = QByteArray::fromHex(QByteArray::number(0x001122334400LL + i, 16).rightJustified(12, '0'));
        receive(deviceFrame(mac, 0x10, 0, "Name=D" + QByteArray::number(i)));
        engine->DeviceListTimerTimer(); // the save a second later
    }
    QString deviceListPath() const { return root.file("Cfg/DeviceList.txt"); }
    static constexpr rlim_t Limit = 8192;

    QStringList notices;
    QStringList reasons;
};

TEST_F(FileSaveFailure, AFullDiskKeepsTheOldDeviceListAndSaysSoOnceUntilASaveSucceeds)
{
    report(1);
    const QByteArray saved = root.read("Cfg/DeviceList.txt");
    ASSERT_GT(saved.size(), int(Limit));
    testing::internal::CaptureStderr();
    {
        const FileSizeLimit full(Limit);
        report(2);
        report(3);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(root.read("Cfg/DeviceList.txt"), saved) << "the old file is kept whole";
    EXPECT_EQ(notices, QStringList({deviceListPath()})) << "one notice for two failed saves";
    EXPECT_FALSE(reasons.value(0).isEmpty());
    EXPECT_EQ(systemLog().count("File save failed. <" + deviceListPath() + ">"), 1);
    EXPECT_EQ(QString::fromStdString(errors).count("cannot save " + deviceListPath()), 1) << errors;

    // Room again: the next save writes the whole table and says so.
    report(4);
    EXPECT_NE(root.read("Cfg/DeviceList.txt"), saved);
    EXPECT_TRUE(root.read("Cfg/DeviceList.txt").contains("D4<001122334404>"));
    EXPECT_TRUE(root.read("Cfg/DeviceList.txt").contains("D2<001122334402>"));
    EXPECT_EQ(systemLog().count("File saved again. <" + deviceListPath() + ">"), 1);

    // A later failure is reported again.
    {
        const FileSizeLimit full(Limit);
        report(5);
    }
    EXPECT_EQ(notices.size(), 2);
}

TEST_F(FileSaveFailure, TheDetailFileKeepsItsOldTextAndItsChangesForTheNextFlush)
{
    startAndReport("0011223344AA", "Boiler-3");
    engine->flushDetail();
    // Enough keys to make the file larger than the room left.
    for (int i = 0; i < 400; ++i)
        engine->detail.write("0011223344AA", QStringLiteral("EXTRA_KEY_%1").arg(i), "some value");
    const QByteArray before = root.read("Cfg/DeviceDetail.ini");
    {
        const FileSizeLimit full(Limit);
        engine->flushDetail();
        engine->flushDetail();
    }
    EXPECT_EQ(root.read("Cfg/DeviceDetail.ini"), before);
    EXPECT_TRUE(engine->detail.isDirty());
    EXPECT_EQ(notices, QStringList({root.file("Cfg/DeviceDetail.ini")}));
    engine->flushDetail();
    EXPECT_TRUE(root.read("Cfg/DeviceDetail.ini").contains("EXTRA_KEY_399=some value"));
}

TEST_F(FileSaveFailure, SettingsAndTreeFilesAreCheckedToo)
{
    // Config.ini and TreeList.txt larger than the room left.
    engine->settings.write("Config", "filler", QString(Limit, 'f'));
    for (int i = 0; i < 1000; ++i)
        engine->tree.addGroup(QStringLiteral("Group number %1").arg(i));
    const QByteArray config = root.read("Cfg/Config.ini");
    const QByteArray tree = root.read("Cfg/TreeList.txt");
    {
        const FileSizeLimit full(Limit);
        EXPECT_FALSE(engine->settings.writeInt("Config", "Alive_time", 5));
        EXPECT_FALSE(engine->saveTree());
    }
    EXPECT_EQ(root.read("Cfg/Config.ini"), config);
    EXPECT_EQ(root.read("Cfg/TreeList.txt"), tree);
    EXPECT_EQ(notices, QStringList({root.file("Cfg/Config.ini"), root.file("Cfg/TreeList.txt")}));
}
