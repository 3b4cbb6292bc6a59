#include "tests/monitor_ops/OpsFixture.h"
#include "tests/support/InstalledProgram.h"

#include "monitor/core/DeviceTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

struct ProcessRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProcessRun run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(program, arguments);
    ProcessRun r;
    if (!process.waitForStarted(10000))
        return r;
    process.write(input);
    process.closeWriteChannel();
    r.finished = process.waitForFinished(60000);
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

// Reads an OpenMetrics page with the Python client's parser, which refuses what
// the OpenMetrics format does not allow, and prints each family with its type and samples.
const char *const OpenMetricsReader = R"(
import json, sys
from prometheus_client.openmetrics.parser import text_string_to_metric_families
families = [{"name": f.name, "type": f.type, "unit": f.unit,
             "samples": [{"name": s.name, "labels": s.labels, "value": s.value} for s in f.samples]}
            for f in text_string_to_metric_families(sys.stdin.read())]
print(json.dumps(families))
)";

const char *const CounterFamilies[] = {"corvanel_device_failures",      "corvanel_device_starts",
                                       "corvanel_port_transmit_bytes",  "corvanel_port_receive_bytes",
                                       "corvanel_port_parity_errors",   "corvanel_port_framing_errors",
                                       "corvanel_port_overrun_errors",  "corvanel_port_reset_requests",
                                       "corvanel_datagrams_received",   "corvanel_datagrams_handled",
                                       "corvanel_datagrams_dropped"};

} // namespace

// The metrics page of a fleet with hostile names, wraps, clears, failures and
// dropped datagrams, read by Prometheus's own promtool and by a strict
// OpenMetrics parser.
class PromtoolFormat : public OpsTest {
protected:
    void SetUp() override
    {
        OpsTest::SetUp();
        const QByteArray names[] = {"Boiler \"3\"", "C:\\plant\\", "one\ntwo", "x\"} 1\ncorvanel_device_up{mac=\"evil",
                                    "Kiln\xFF\xFE", "\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC", "", "Pump"};
        int d = 0;
        for (const QByteArray &name : names) {
            const QByteArray mac = "00112233440" + QByteArray::number(d++);
            macs.append(mac);
            startAndReport(mac.constData(), name);
            QByteArray states(16, '\0');
            states[0] = 2;
            states[1] = 1;
            receive(deviceFrame(macBytes(mac.constData()), 0x30, 0, states));
            for (int p = 1; p <= 4; ++p) {
                receive(deviceFrame(macBytes(mac.constData()), 0x72, quint8(p), countersPayload(4294967000u, 10, 1, 2, 3)));
                receive(deviceFrame(macBytes(mac.constData()), 0x72, quint8(p), countersPayload(300, 20, 4, 5, 6)));
            }
        }
        receive(deviceFrame(macBytes(macs[0].constData()), 0x40, 0, {}));
        for (int i = 0; i < 3; ++i)
            engine->countResetRequest(macs[1], 2);
        engine->setDeviceGroup(2, "Hall \"B\"");
        receive("\x02");
        for (int i = 0; i < 3; ++i) { // the last device falls silent and fails
            sweepOnce();
            for (qsizetype m = 0; m + 1 < macs.size(); ++m)
                receive(deviceFrame(macBytes(macs[m].constData()), 0x88, 0, {}));
        }
        ASSERT_FALSE(engine->deviceState(QString::fromLatin1(macs.last())).up);
    }
    QList<QByteArray> macs;
};

TEST_F(PromtoolFormat, TheTextFormatHasNoFindings)
{
    QString why;
    const QString promtool = installedProgram("promtool", &why);
    if (promtool.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QByteArray text = page(ExpositionFormat::Text004);
    const ProcessRun r = run(promtool, {"check", "metrics"}, text);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty() && r.err.isEmpty()) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(text.contains("name=\"x\\\"} 1 corvanel_device_up{mac=\\\"evil\"")); // the case is in the page
}

// promtool 2.42 reads only the text format. An OpenMetrics counter family ("# TYPE
// x counter" with samples "x_total") and info family ("# TYPE x info", samples
// "x_info") read to it as families without samples beside samples without help,
// and the info type is unknown to it (here told as a gauge, so it reads on). So it
// finds exactly that, and nothing else, in a correct OpenMetrics page; the strict
// parser below and the Prometheus server of the end-to-end test read it whole.
TEST_F(PromtoolFormat, OpenMetricsGivesPromtoolOnlyTheFindingsOfTheNamesItCannotRead)
{
    QString why;
    const QString promtool = installedProgram("promtool", &why);
    if (promtool.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QByteArray openMetrics = page(ExpositionFormat::OpenMetrics100);
    // The info type is unknown to the text format; as a gauge the rest of the page is read.
    openMetrics.replace(" info\n", " gauge\n");
    const ProcessRun r = run(promtool, {"check", "metrics"}, openMetrics);
    ASSERT_TRUE(r.finished);
    QList<QByteArray> findings = (r.out + r.err).trimmed().split('\n');
    findings.removeAll(QByteArray());
    QList<QByteArray> expected{"corvanel_device_info no help text", "corvanel_build_info no help text"};
    for (const char *family : CounterFamilies)
        expected.append(QByteArray(family) + "_total no help text");
    std::sort(findings.begin(), findings.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(findings.join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST_F(PromtoolFormat, OpenMetricsReadsWholeWithAStrictParser)
{
    QString why;
    QString python = QStringLiteral("/usr/bin/python3");
    auto hasClient = [&] { return run(python, {"-c", "import prometheus_client.openmetrics.parser"}, {}).exitCode == 0; };
    if (!hasClient()) {
        installedProgram("a-program-only-the-install-script-brings", &why); // runs the install script
        if (!hasClient())
            GTEST_SKIP() << "the Python client of Prometheus (python3-prometheus-client) could not be installed: "
                         << why.toStdString();
    }
    const QByteArray openMetrics = page(ExpositionFormat::OpenMetrics100);
    const ProcessRun r = run(python, {"-c", OpenMetricsReader}, openMetrics);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray families = QJsonDocument::fromJson(r.out).array();
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue &f : families)
        byName.insert(f["name"].toString(), f.toObject());
    EXPECT_EQ(byName.size(), 19);
    for (const char *family : CounterFamilies)
        EXPECT_EQ(byName.value(family)["type"].toString(), "counter") << family;
    EXPECT_EQ(byName.value("corvanel_device")["type"].toString(), "info");
    EXPECT_EQ(byName.value("corvanel_build")["type"].toString(), "info");
    EXPECT_EQ(byName.value("corvanel_port_transmit_bytes")["unit"].toString(), "bytes");
    EXPECT_EQ(byName.value("corvanel_device_up")["type"].toString(), "gauge");

    // The names read back as the table holds them.
    QStringList names;
    for (const QJsonValue &s : byName.value("corvanel_device")["samples"].toArray())
        names << s["labels"]["name"].toString();
    QStringList expected;
    for (const Engine::DeviceFacts &f : engine->devices())
        expected << f.name;
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(names.contains("x\"} 1 corvanel_device_up{mac=\"evil"));
    // A wrapped counter reads as its total.
    bool found = false;
    for (const QJsonValue &s : byName.value("corvanel_port_transmit_bytes")["samples"].toArray())
        if (s["labels"]["mac"].toString() == QString::fromLatin1(macs[1]) && s["labels"]["port"].toString() == "01") {
            EXPECT_EQ(s["value"].toDouble(), 4294967596.0);
            found = true;
        }
    EXPECT_TRUE(found);
}
