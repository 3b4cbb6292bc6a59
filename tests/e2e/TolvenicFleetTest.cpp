#include "tests/e2e/TolvenicSimFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace {
// Twelve simulated devices, each on its own address 127.0.1.N, four of them faulty:
// device 3 refuses firmware block 2, device 7 answers slowly, device 9 fails the final
// check of every image, device 11 falls silent at block 3.
class TolvenicFleet : public TolvenicSim {
protected:
    TempDir dir;

    int deviceCount() const override { return 12; }
    QStringList extraSimArguments() const override
    {
        return {"--firmware-refuse-block", "127.0.1.3:2", "--slow-answers", "7:20", "--firmware-refuse-end",
                "127.0.1.9", "--firmware-silent-at", "11:3", "--drop", "12:1"};
    }

    static QString mac(int n) { return QStringLiteral("02-CB-00-00-00-%1").arg(n, 2, 16, QChar('0')).toUpper(); }

    // The states of the devices in a JSON report, by MAC.
    static QMap<QString, QString> states(const QJsonObject &report, QMap<QString, QString> *reasons = nullptr)
    {
        QMap<QString, QString> map;
        for (const QJsonValue &v : report["devices"].toArray()) {
            map[v["mac"].toString()] = v["state"].toString();
            if (reasons)
                (*reasons)[v["mac"].toString()] = v["reason"].toString();
        }
        return map;
    }

    QString writeList(const QString &name, int first, int last)
    {
        QByteArray text;
        for (int n = first; n <= last; ++n)
            text += QStringLiteral("%1 127.0.1.%2\n").arg(mac(n)).arg(n).toUtf8();
        dir.write(name, text);
        return dir.file(name);
    }

    QString firmware()
    {
        QByteArray image;
        for (int i = 0; i < 1000; ++i)
            image.append(char(i * 7));
        dir.write("fw.bin", image);
        return dir.file("fw.bin");
    }
};
} // namespace

TEST_F(TolvenicFleet, ASweepFindsEveryDeviceOnItsOwnAddressAtTheRate)
{
    QElapsedTimer took;
    took.start();
    // 127.0.1.1 to 127.0.1.30 at 200 a second: 29 gaps of 5 ms at the least.
    const Run run = tolvenic({"search", "--range", "127.0.1.1-30", "--timeout", "0.3"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_GE(took.elapsed(), 29 * 5 + 300);
    const auto found = lines(run.out);
    QStringList macs;
    for (const QStringList &fields : found)
        macs << fields.value(1);
    // Device 12 loses every answer; the others are each listed once, with the address
    // the sweep reached them at.
    EXPECT_EQ(found.size(), 11) << run.out.toStdString();
    for (int n = 1; n <= 11; ++n) {
        EXPECT_EQ(macs.count(mac(n)), 1) << n;
    }
    for (const QStringList &fields : found)
        EXPECT_EQ(fields.value(4), QStringLiteral("127.0.1.%1").arg(fields.value(1).right(2).toInt(nullptr, 16)));

    // The output of a search is a device list.
    dir.write("found.txt", run.outBytes);
    const Run upgrade = tolvenic({"upgrade", "--devices", dir.file("found.txt"), firmware(), "--batches", "2",
                                  "--max-fail-percent", "100", "--json", "--block-timeout", "0.5"});
    EXPECT_EQ(upgrade.exitCode, 1) << upgrade.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(upgrade.outBytes).object()["summary"].toObject()["succeeded"].toInt(), 8)
        << upgrade.out.toStdString();
}

// With the default limit the first failure stops the roll-out: the canary (device 1)
// succeeds, the second batch (devices 2 to 6) meets device 3's refusal, the devices
// running beside it finish, and no later device is started.
TEST_F(TolvenicFleet, TheFirstFailureStopsTheRollOutWithStatusThree)
{
    const Run run = tolvenic({"upgrade", "--devices", writeList("all.txt", 1, 12), firmware(), "--parallel", "2",
                              "--json", "--block-timeout", "0.5"});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString() << run.out.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(run.outBytes).object();
    EXPECT_EQ(report["outcome"].toString(), "stopped by a batch's failures");
    QMap<QString, QString> reasons;
    const auto state = states(report, &reasons);
    EXPECT_EQ(state[mac(1)], "succeeded");
    EXPECT_EQ(state[mac(2)], "succeeded"); // it ran beside device 3
    EXPECT_EQ(state[mac(3)], "failed");
    EXPECT_EQ(reasons[mac(3)], "block 2 refused");
    // Device 3 failed while two ran: device 4 (started when 2 ended) may have run,
    // devices 5 on were never started.
    for (int n = 5; n <= 12; ++n)
        EXPECT_EQ(state[mac(n)], "not started") << n;
}

TEST_F(TolvenicFleet, WithinTheLimitEveryDeviceEndsWithItsOwnReason)
{
    // Batches of 4: 1 failure of 4 (25 %), then none, then 3 of 4 (75 %), all within 75 %.
    // The block wait is long enough that the slow device 7 answers in time on a loaded
    // machine; only the silent devices 11 and 12 wait it out, side by side in one batch.
    const Run run = tolvenic({"upgrade", "--devices", writeList("all.txt", 1, 12), firmware(), "--batches", "4",
                              "--max-fail-percent", "75", "--json", "--block-timeout", "1.5",
                              "--complete-timeout", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString() << run.out.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(run.outBytes).object();
    QMap<QString, QString> reasons;
    const auto state = states(report, &reasons);
    EXPECT_EQ(reasons[mac(3)], "block 2 refused");
    EXPECT_EQ(reasons[mac(9)], "completion refused");
    EXPECT_EQ(reasons[mac(11)], "no answer to block 3");
    EXPECT_EQ(reasons[mac(12)], "no answer to block 0");
    for (int n : {1, 2, 4, 5, 6, 7, 8, 10})
        EXPECT_EQ(state[mac(n)], "succeeded") << n << ": " << reasons[mac(n)].toStdString();
    EXPECT_EQ(report["summary"].toObject()["failed"].toInt(), 4);

    // The upgraded devices announce their new version; the failed ones do not.
    const Run after = tolvenic({"search", "--range", "127.0.1.1-12", "--timeout", "0.3"});
    for (const QStringList &fields : lines(after.out)) {
        const int n = fields.value(1).right(2).toInt(nullptr, 16);
        EXPECT_EQ(fields.value(2), (n == 3 || n == 9 || n == 11) ? "2.4.1" : "2.4.2") << n;
    }
}

TEST_F(TolvenicFleet, ATableOnStandardOutputAndDevicesFoundByTheirMac)
{
    // Devices listed by MAC alone are found by the broadcast search; one is nowhere.
    dir.write("macs.txt", (mac(4) + "\n" + mac(5) + "\n02-CB-00-00-09-99\n").toUtf8());
    const Run run = tolvenic({"upgrade", "--devices", dir.file("macs.txt"), firmware(), "--batches", "3",
                              "--max-fail-percent", "50", "--search-timeout", "1"});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QStringList table = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(table.size(), 5) << run.out.toStdString();
    EXPECT_TRUE(table[0].startsWith("BATCH  MAC")) << table[0].toStdString();
    EXPECT_TRUE(table[1].contains(mac(4) + "  127.0.1.4") && table[1].contains("succeeded")) << table[1].toStdString();
    EXPECT_TRUE(table[3].contains("failed") && table[3].contains("not found: no answer to the search"))
        << table[3].toStdString();
    EXPECT_EQ(table[4], "3 devices: 2 succeeded, 1 failed, 0 not started, 0 stopped; some failed");
    EXPECT_TRUE(run.err.contains("1 of the listed devices did not answer the search")) << run.err.toStdString();
}

TEST_F(TolvenicFleet, SettingsGoToManyDevicesAndEachConfirmsForItself)
{
    const Run get = tolvenic({"config", "get", mac(2), "--out", dir.file("two.tvq")});
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    // Devices 4, 5 and 12 (which loses every answer): one of three failed is within 50 %.
    dir.write("three.txt", QStringLiteral("%1 127.0.1.4\n%2 127.0.1.5\n%3 127.0.1.12\n")
                               .arg(mac(4), mac(5), mac(12))
                               .toUtf8());
    const Run put = tolvenic({"config", "put", "--devices", dir.file("three.txt"), dir.file("two.tvq"), "--batches",
                              "3", "--max-fail-percent", "50", "--timeout", "1", "--csv"});
    EXPECT_EQ(put.exitCode, 1) << put.err.toStdString();
    const QStringList csv = put.out.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 4) << put.out.toStdString();
    EXPECT_TRUE(csv[1].startsWith("1," + mac(4) + ",127.0.1.4,succeeded,")) << csv[1].toStdString();
    EXPECT_TRUE(csv[2].startsWith("1," + mac(5) + ",127.0.1.5,succeeded,")) << csv[2].toStdString();
    EXPECT_TRUE(csv[3].startsWith("1," + mac(12) + ",127.0.1.12,failed,")) << csv[3].toStdString();
    EXPECT_TRUE(csv[3].endsWith("did not confirm the configuration in time")) << csv[3].toStdString();

    // Device 4 now holds device 2's name; device 5 too.
    const Run check = tolvenic({"config", "get", mac(4), "--json"});
    ASSERT_EQ(check.exitCode, 0) << check.err.toStdString();
    const Run source = tolvenic({"config", "get", mac(2), "--json"});
    const auto nameOf = [](const Run &r) {
        return QJsonDocument::fromJson(r.outBytes).object()["network"].toObject()["deviceName"].toString();
    };
    EXPECT_EQ(nameOf(check), nameOf(source));
    EXPECT_FALSE(nameOf(check).isEmpty()) << check.out.toStdString();
}
