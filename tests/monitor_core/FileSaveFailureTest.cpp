/*
 * Checks how the engine copes with files it cannot save. A FileSizeLimit scope caps file size so
 * that only large saves fail. The tests then assert four things: the old file stays byte for byte,
 * the save-failed handler and the logs report once per spell of failure, pending changes are
 * written once there is room, and a save that succeeds clears the failure state. A second group
 * blocks one file at a time with a folder and checks what shutdown reports through unsavedFiles,
 * the system log and standard error.
 */
#include "tests/monitor_core/EngineFixture.h"
#include "tests/support/FileSizeLimit.h"

#include "monitor/core/DeviceTable.h"
#include "monitor/organisation/DeviceTreeModel.h"

// A disk that fills up: files of the monitor larger than the limit cannot be
// written, smaller ones (the logs, the tree file) still can. DeviceList.txt always
// holds 200 lines, about 12 KB.
class FileSaveFailure : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Records every notice in order; the tests compare these lists to count how often each
        // path was reported.
        engine->setFileSaveFailedHandler([this](const QString &path, const QString &reason) {
            notices << path;
            reasons << reason;
        });
    }
    void report(int i)
    {
        // Builds a six-byte MAC from i. For i = 4, 0x001122334400 + 4 prints as the ten digits
        // 1122334404, is padded to 001122334404 and is decoded to bytes, matching the
        // D4<001122334404> line checked later.
        const QByteArray mac = QByteArray::fromHex(QByteArray::number(0x001122334400LL + i, 16).rightJustified(12, '0'));
        receive(deviceFrame(mac, 0x10, 0, "Name=D" + QByteArray::number(i)));
        // The timer handler is called directly, so every report is followed at once by a save
        // attempt of DeviceList.txt.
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
    // Guards the premise: if the saved table were not larger than the limit, the saves inside the
    // limited block would succeed and the test would prove nothing.
    ASSERT_GT(saved.size(), int(Limit));
    // Captures standard error only around the failing saves, so the count below sees just the
    // messages they produce.
    testing::internal::CaptureStderr();
    {
        // The cap lasts only for this block; the checks after it rely on there being room again.
        const FileSizeLimit full(Limit);
        report(2);
        report(3);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(root.read("Cfg/DeviceList.txt"), saved) << "the old file is kept whole";
    // Two failed saves in a row give one notice, one system log line and one error message, so the
    // second failure must stay silent.
    EXPECT_EQ(notices, QStringList({deviceListPath()})) << "one notice for two failed saves";
    EXPECT_FALSE(reasons.value(0).isEmpty());
    EXPECT_EQ(systemLog().count("File save failed. <" + deviceListPath() + ">"), 1);
    EXPECT_EQ(QString::fromStdString(errors).count("cannot save " + deviceListPath()), 1) << errors;

    // Room again: the next save writes the whole table and says so.
    report(4);
    EXPECT_NE(root.read("Cfg/DeviceList.txt"), saved);
    // D2 was reported while saves were failing, yet it appears now: the table kept it, and the
    // first successful save writes the whole of it.
    EXPECT_TRUE(root.read("Cfg/DeviceList.txt").contains("D4<001122334404>"));
    EXPECT_TRUE(root.read("Cfg/DeviceList.txt").contains("D2<001122334402>"));
    EXPECT_EQ(systemLog().count("File saved again. <" + deviceListPath() + ">"), 1);

    // A later failure is reported again.
    {
        const FileSizeLimit full(Limit);
        report(5);
    }
    // The success above reset the failure state, so the failure of report(5) adds a second notice.
    EXPECT_EQ(notices.size(), 2);
}

TEST_F(FileSaveFailure, TheDetailFileKeepsItsOldTextAndItsChangesForTheNextFlush)
{
    startAndReport("0011223344AA", "Boiler-3");
    // This first flush writes the detail file while it is still small, giving the baseline the
    // failing flushes must leave untouched.
    engine->flushDetail();
    // Enough keys to make the file larger than the room left.
    for (int i = 0; i < 400; ++i)
        engine->state().detail.write("0011223344AA", QStringLiteral("EXTRA_KEY_%1").arg(i), "some value");
    const QByteArray before = root.read("Cfg/DeviceDetail.ini");
    {
        const FileSizeLimit full(Limit);
        engine->flushDetail();
        engine->flushDetail();
    }
    EXPECT_EQ(root.read("Cfg/DeviceDetail.ini"), before);
    // A failed flush leaves the dirty flag set, so the extra keys are still pending and the flush
    // after the block writes them, as the EXTRA_KEY_399 check shows.
    EXPECT_TRUE(engine->detail().isDirty());
    // Two failed flushes, one notice.
    EXPECT_EQ(notices, QStringList({root.file("Cfg/DeviceDetail.ini")}));
    engine->flushDetail();
    EXPECT_TRUE(root.read("Cfg/DeviceDetail.ini").contains("EXTRA_KEY_399=some value"));
}

TEST_F(FileSaveFailure, SettingsAndTreeFilesAreCheckedToo)
{
    // Config.ini and TreeList.txt larger than the room left.
    engine->setSetting("Config", "filler", QString(Limit, 'f'));
    // A thousand groups push TreeList.txt past the limit, as the filler of Limit characters does
    // for Config.ini.
    for (int i = 0; i < 1000; ++i)
        engine->tree().addGroup(QStringLiteral("Group number %1").arg(i));
    const QByteArray config = root.read("Cfg/Config.ini");
    const QByteArray tree = root.read("Cfg/TreeList.txt");
    {
        const FileSizeLimit full(Limit);
        // Both save calls return false under the cap, and the notices arrive in call order:
        // settings first, then the tree.
        EXPECT_FALSE(engine->setSetting("Config", "Alive_time", "5"));
        EXPECT_FALSE(engine->saveTree());
    }
    EXPECT_EQ(root.read("Cfg/Config.ini"), config);
    EXPECT_EQ(root.read("Cfg/TreeList.txt"), tree);
    EXPECT_EQ(notices, QStringList({root.file("Cfg/Config.ini"), root.file("Cfg/TreeList.txt")}));
}

// A stop that cannot save a file must say which, so the caller can end with a status
// that says so. A folder put where the file goes makes the final rename fail, for
// root too (a read-only folder would not stop root).
struct UnsavedAtStopCase {
    // Becomes the suffix of the test name, e.g.
    // EachFile/FilesNotSavedAtStop.TheStopNamesTheFileInTheSystemLogAndOnStandardError/Tree.
    const char *name;
    // Path relative to the temporary root.
    const char *file;
};

class FilesNotSavedAtStop : public FileSaveFailure, public testing::WithParamInterface<UnsavedAtStopCase> {
protected:
    // Removes the file and writes a file inside a folder of the same name, so the path becomes a
    // non-empty folder.
    void blockWithFolder(const QString &name)
    {
        QFile::remove(root.file(name));
        root.write(name + "/in-the-way", "x");
    }
};

TEST_P(FilesNotSavedAtStop, TheStopNamesTheFileInTheSystemLogAndOnStandardError)
{
    startAndReport("0011223344AA", "Boiler-3"); // every file has something to save
    // Baseline: nothing is pending before the block, so whatever is listed afterwards comes from
    // the blocked file.
    ASSERT_TRUE(engine->unsavedFiles().isEmpty());
    const QString file = GetParam().file;
    blockWithFolder(file);
    receive(deviceFrame(macBytes("0011223344AA"), 0x10, 0, deviceInfoText("Boiler-4")));
    receive(deviceFrame(macBytes("0011223344AA"), 0x30, 0, QByteArray(16, '\x01')));

    testing::internal::CaptureStderr();
    engine->shutdown(Engine::WindowSizes{150, 820, 640});
    const QString errors = QString::fromStdString(testing::internal::GetCapturedStderr());

    // Only the blocked file is listed; the other three save normally at the stop.
    EXPECT_EQ(engine->unsavedFiles(), QStringList({root.file(file)}));
    const QString log = systemLog();
    EXPECT_TRUE(log.contains("]Files not saved at the end. <" + root.file(file) + "> The previous files are kept."))
        << log.right(600).toStdString();
    EXPECT_TRUE(errors.contains("corvanel: stopped without saving " + root.file(file) + "; the previous files are kept"))
        << errors.toStdString();
}

// The case name becomes the suffix of each generated test name.
INSTANTIATE_TEST_SUITE_P(EachFile, FilesNotSavedAtStop,
                         testing::Values(UnsavedAtStopCase{"Tree", "Cfg/TreeList.txt"},
                                         UnsavedAtStopCase{"DeviceList", "Cfg/DeviceList.txt"},
                                         UnsavedAtStopCase{"Detail", "Cfg/DeviceDetail.ini"},
                                         UnsavedAtStopCase{"Settings", "Cfg/Config.ini"}),
                         [](const testing::TestParamInfo<UnsavedAtStopCase> &info) { return std::string(info.param.name); });

TEST_F(FileSaveFailure, AFileThatFailedDuringTheRunButSavesAtTheStopIsNotReported)
{
    startAndReport("0011223344AA", "Boiler-3");
    {
        const FileSizeLimit full(Limit);
        report(2);
    }
    // The save that failed during the run leaves DeviceList.txt listed; the successful save at the
    // stop must remove it.
    ASSERT_EQ(engine->unsavedFiles(), QStringList({deviceListPath()}));
    testing::internal::CaptureStderr();
    engine->shutdown();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(engine->unsavedFiles().isEmpty());
    // Once the stop has saved the file, neither the log nor standard error mentions the earlier
    // failure.
    EXPECT_FALSE(systemLog().contains("Files not saved")) << systemLog().right(400).toStdString();
    EXPECT_EQ(errors.find("stopped without saving"), std::string::npos) << errors;
}
