/*
 * Checks the metrics page that the HTTP service renders from the engine's state. Frames go in
 * through the fixture's receive, while table cells and reset requests are set on the engine
 * directly; each test then reads single sample lines back with valueOf. The cases cover device
 * information, up and failed states, port states, 32-bit counters across wraps, clears and
 * restarts, and reset-request counts. They also cover the monitor's own datagram counters, the two
 * exposition formats, and device names that must be escaped or cut to stay inside one label.
 */
#include "tests/monitor_ops/OpsFixture.h"

#include "monitor/core/DeviceTable.h"

namespace {
const char *MacA = "0011223344AA";
const char *MacB = "0011223344BB";
// Label set of MacA's device series, appended to a family name to form the series that valueOf
// looks for.
const QByteArray A = "{mac=\"0011223344AA\"}";
QByteArray portOf(const char *mac, int port)
{
    // Pads the port to two digits, so portOf(MacA, 3) gives {mac="0011223344AA",port="03"} and
    // port 12 gives port="12".
    return QByteArray("{mac=\"") + mac + "\",port=\"" + QByteArray::number(port).rightJustified(2, '0') + "\"}";
}
} // namespace

class MetricsPageTest : public OpsTest {
protected:
    // Sends one counters report for a port; the three error counts default to 0, so most tests
    // pass only the byte counts.
    void counters(const char *mac, int port, quint32 tx, quint32 rx, quint32 pe = 0, quint32 fe = 0, quint32 oe = 0)
    {
        receive(deviceFrame(macBytes(mac), 0x72, quint8(port), countersPayload(tx, rx, pe, fe, oe)));
    }
};

TEST_F(MetricsPageTest, ADeviceWithItsInformationStateAndPorts)
{
    startAndReport(MacA, "Boiler-3");
    // One state byte per port, 16 in all; this test reads 2 as connected ("1") and 1 or 0 as not
    // ("0").
    QByteArray states(16, '\0');
    states[0] = 2;
    states[1] = 1;
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    counters(MacA, 1, 1000, 2000, 1, 2, 3);
    // Four requests on port 2 give the total of 4 checked below, although that port never sends
    // counters.
    for (int i = 0; i < 4; ++i)
        engine->countResetRequest(MacA, 2); // as the statistics window counts a reset request
    // The page reads the alive-miss value straight from the table cell, so setting row 0 here
    // shows as 1 on the page.
    engine->state().deviceTable.setCell(0, DeviceTable::AliveMissCount, "1");

    const QByteArray p = page();
    EXPECT_EQ(valueOf(p, "corvanel_device_up" + A), "1");
    EXPECT_EQ(valueOf(p, "corvanel_device_info{mac=\"0011223344AA\",name=\"Boiler-3\",group=\"Default\",subgroup=\"Default\","
                         "ip=\"127.0.0.1\",model=\"CB-4\",firmware=\"2.1.0\"}"),
              "1");
    // Last seen is the test clock's time in whole seconds, written with no decimals.
    EXPECT_EQ(valueOf(p, "corvanel_device_last_seen_timestamp_seconds" + A),
              QByteArray::number(double(clock.now().toMSecsSinceEpoch()) / 1000.0, 'f', 0));
    EXPECT_EQ(valueOf(p, "corvanel_device_alive_misses" + A), "1");
    EXPECT_EQ(valueOf(p, "corvanel_device_failures_total" + A), "0");
    EXPECT_EQ(valueOf(p, "corvanel_device_starts_total" + A), "1");
    // Four ports from the device information.
    EXPECT_EQ(valueOf(p, "corvanel_port_connected" + portOf(MacA, 1)), "1");
    EXPECT_EQ(valueOf(p, "corvanel_port_connected" + portOf(MacA, 2)), "0");
    EXPECT_EQ(valueOf(p, "corvanel_port_connected" + portOf(MacA, 4)), "0");
    // No series at all for port 5, because the device information named only four ports.
    EXPECT_FALSE(valueOf(p, "corvanel_port_connected" + portOf(MacA, 5)));
    EXPECT_EQ(valueOf(p, "corvanel_port_transmit_bytes_total" + portOf(MacA, 1)), "1000");
    EXPECT_EQ(valueOf(p, "corvanel_port_receive_bytes_total" + portOf(MacA, 1)), "2000");
    EXPECT_EQ(valueOf(p, "corvanel_port_parity_errors_total" + portOf(MacA, 1)), "1");
    EXPECT_EQ(valueOf(p, "corvanel_port_framing_errors_total" + portOf(MacA, 1)), "2");
    EXPECT_EQ(valueOf(p, "corvanel_port_overrun_errors_total" + portOf(MacA, 1)), "3");
    EXPECT_FALSE(valueOf(p, "corvanel_port_transmit_bytes_total" + portOf(MacA, 2))) << "no report, no value";
    EXPECT_EQ(valueOf(p, "corvanel_port_reset_requests_total" + portOf(MacA, 2)), "4");
    // Port 3 had no reset request but still gets a series, with 0.
    EXPECT_EQ(valueOf(p, "corvanel_port_reset_requests_total" + portOf(MacA, 3)), "0");
    EXPECT_EQ(valueOf(p, "corvanel_devices{state=\"up\"}"), "1");
    EXPECT_EQ(valueOf(p, "corvanel_devices{state=\"failed\"}"), "0");
    EXPECT_EQ(valueOf(p, "corvanel_build_info{version=\"" CORVANEL_VERSION_TEXT "\"}"), "1");
    EXPECT_EQ(valueOf(p, "corvanel_start_time_seconds"),
              QByteArray::number(double(engine->startedAt().toMSecsSinceEpoch()) / 1000.0, 'f', 0));
    EXPECT_TRUE(p.contains("# TYPE corvanel_port_transmit_bytes_total counter\n"));
    // The text format has no end marker; only the OpenMetrics page carries one.
    EXPECT_FALSE(p.contains("# EOF"));
}

TEST_F(MetricsPageTest, CountersAcrossAWrapAClearAndARestart)
{
    startAndReport(MacA, "Boiler-3");
    // 4294967000 then 500 is a wrap of the 32-bit counter: 296 up to 2^32 plus 500 gives 796 more,
    // so the total is 4294967796.
    counters(MacA, 3, 4294967000u, 10);
    counters(MacA, 3, 500, 20); // wrapped
    EXPECT_EQ(valueOf(page(), "corvanel_port_transmit_bytes_total" + portOf(MacA, 3)), "4294967796");
    // The page keeps its own running total, while the detail value stays the raw 500 that the
    // device last sent.
    EXPECT_EQ(engine->detailValue(MacA, "PORT_COUNT_TX_03"), "500") << "the statistics window keeps the device's value";

    receive(deviceFrame(macBytes(MacA), 0x40, 3, {})); // cleared
    counters(MacA, 3, 40, 5);
    // After the clear, the total starts again from the next report, so 40 and not 4294967796 + 40.
    EXPECT_EQ(valueOf(page(), "corvanel_port_transmit_bytes_total" + portOf(MacA, 3)), "40");

    counters(MacA, 3, 4294967200u, 6);
    counters(MacA, 3, 100, 7); // wrapped again: 4294967200 + 196
    // From 40, the jump to 4294967200 is counted in full, then 96 up to the wrap plus 100 adds
    // 196.
    EXPECT_EQ(valueOf(page(), "corvanel_port_transmit_bytes_total" + portOf(MacA, 3)), "4294967396");
    receive(deviceFrame(macBytes(MacA), 0xFF, 0, {})); // restarted
    counters(MacA, 3, 9, 1);
    const QByteArray p = page();
    // After a restart, the total also starts again from the device's first report, and the start
    // count rises to 2.
    EXPECT_EQ(valueOf(p, "corvanel_port_transmit_bytes_total" + portOf(MacA, 3)), "9");
    EXPECT_EQ(valueOf(p, "corvanel_device_starts_total" + A), "2");
}

TEST_F(MetricsPageTest, ResetRequestsAreCountedAndClearedWithTheCounters)
{
    startAndReport(MacA, "Boiler-3");
    engine->countResetRequest(MacA, 3);
    engine->countResetRequest(MacA, 3);
    engine->countResetRequest(MacA, 4);
    EXPECT_EQ(valueOf(page(), "corvanel_port_reset_requests_total" + portOf(MacA, 3)), "2");
    // A clear on port 3 zeroes only port 3's reset requests; port 4 keeps its 1 until the clear on
    // port 0 below zeroes it too.
    receive(deviceFrame(macBytes(MacA), 0x40, 3, {}));
    EXPECT_EQ(valueOf(page(), "corvanel_port_reset_requests_total" + portOf(MacA, 3)), "0");
    EXPECT_EQ(valueOf(page(), "corvanel_port_reset_requests_total" + portOf(MacA, 4)), "1");
    receive(deviceFrame(macBytes(MacA), 0x40, 0, {}));
    EXPECT_EQ(valueOf(page(), "corvanel_port_reset_requests_total" + portOf(MacA, 4)), "0");
    // The detail value of port 4's reset count is empty after the clear, not "0".
    EXPECT_EQ(engine->detailValue(MacA, "PORT_COUNT_RS_04"), "") << "the detail file agrees";
}

TEST_F(MetricsPageTest, PortStatesAndResetCountsOfAnEarlierRunShowUntilTheDeviceReports)
{
    startAndReport(MacA, "Boiler-3");
    QByteArray states(16, '\0');
    states[2] = 2;
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    engine->countResetRequest(MacA, 1);
    // Both are dropped so that makeService, which builds totals only when none exist, makes fresh
    // ones for the restarted engine.
    service.reset();
    totals.reset();
    restart(); // the monitor starts again on the same files
    makeService();
    const QByteArray p = page();
    // Port states and reset counts of the earlier run are read back from the files and shown until
    // the device reports anew.
    EXPECT_EQ(valueOf(p, "corvanel_port_connected" + portOf(MacA, 3)), "1");
    EXPECT_EQ(valueOf(p, "corvanel_port_reset_requests_total" + portOf(MacA, 1)), "1");
    // After the restart the device is down until a frame arrives, even though its rows were kept.
    EXPECT_EQ(valueOf(p, "corvanel_device_up" + A), "0") << "not heard from since the start";
    states[2] = 1;
    receive(deviceFrame(macBytes(MacA), 0x30, 0, states));
    EXPECT_EQ(valueOf(page(), "corvanel_port_connected" + portOf(MacA, 3)), "0");
}

TEST_F(MetricsPageTest, FailuresCountTheFallsFromUpToFailed)
{
    startAndReport(MacA, "Boiler-3");
    startAndReport(MacB, "Pump");
    // No frames come between the sweeps, so after three sweeps both devices are failed and each
    // has one failure counted.
    for (int i = 0; i < 3; ++i)
        sweepOnce(); // both silent: failed
    // A device-info frame brings A back up, but its failure count stays 1; only B is still counted
    // as failed.
    receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText("Boiler-3"))); // A is back
    const QByteArray p = page();
    EXPECT_EQ(valueOf(p, "corvanel_device_up" + A), "1");
    EXPECT_EQ(valueOf(p, "corvanel_device_up{mac=\"0011223344BB\"}"), "0");
    EXPECT_EQ(valueOf(p, "corvanel_device_failures_total" + A), "1");
    EXPECT_EQ(valueOf(p, "corvanel_device_failures_total{mac=\"0011223344BB\"}"), "1");
    EXPECT_EQ(valueOf(p, "corvanel_devices{state=\"up\"}"), "1");
    EXPECT_EQ(valueOf(p, "corvanel_devices{state=\"failed\"}"), "1");
}

TEST_F(MetricsPageTest, ADeviceLoadedFromTheTableIsFailedAndNotSeenUntilItSpeaks)
{
    // Row 5 is filled in the table directly with no frame ever received, so the device is listed
    // as down, with no last-seen time.
    engine->setDeviceGroup(5, "Plant");
    engine->setDeviceSubGroup(5, "Line 1");
    engine->state().deviceTable.setCell(5, DeviceTable::Mac, MacB);
    // An empty port cell means no port series at all, not a series with 0.
    engine->state().deviceTable.setCell(5, DeviceTable::Ports, "");
    const QByteArray p = page();
    EXPECT_EQ(valueOf(p, "corvanel_device_up{mac=\"0011223344BB\"}"), "0");
    EXPECT_FALSE(valueOf(p, "corvanel_device_last_seen_timestamp_seconds{mac=\"0011223344BB\"}"));
    EXPECT_FALSE(p.contains("corvanel_port_connected{mac=\"0011223344BB\"")) << "no ports known";
    EXPECT_TRUE(p.contains("group=\"Plant\",subgroup=\"Line 1\""));
}

TEST_F(MetricsPageTest, PortsBeyondTheReportedCountShowOnceTheyReport)
{
    startAndReport(MacA, "Boiler-3"); // four ports
    // Port 12 lies beyond the four ports that were reported; its counters still make it appear,
    // with connected 0, while port 13 stays absent.
    counters(MacA, 12, 1, 1);
    const QByteArray p = page();
    EXPECT_EQ(valueOf(p, "corvanel_port_transmit_bytes_total" + portOf(MacA, 12)), "1");
    EXPECT_EQ(valueOf(p, "corvanel_port_connected" + portOf(MacA, 12)), "0");
    EXPECT_FALSE(valueOf(p, "corvanel_port_connected" + portOf(MacA, 13)));
}

TEST_F(MetricsPageTest, TheMonitorsOwnCounters)
{
    startAndReport(MacA, "Boiler-3");
    // This frame and the next one (port 17) are both counted as malformed, which gives the 2
    // below; the frame from an unkept device is counted as unknown.
    receive("\x02\x00");                                     // too short
    receive(deviceFrame(macBytes(MacA), 0x72, 0x11, countersPayload(1, 1))); // port beyond 16
    receive(deviceFrame(macBytes("00112233FFFF"), 0x72, 1, countersPayload(1, 1))); // a device not kept
    const QByteArray p = page();
    const Engine::Counters &c = engine->counters();
    // The received and handled totals are compared with the engine's own counters rather than
    // fixed numbers, since the set-up frames count too.
    EXPECT_EQ(valueOf(p, "corvanel_datagrams_received_total"), QByteArray::number(c.received));
    EXPECT_EQ(valueOf(p, "corvanel_datagrams_handled_total"), QByteArray::number(c.handled));
    EXPECT_EQ(valueOf(p, "corvanel_datagrams_dropped_total{reason=\"malformed\"}"), "2");
    EXPECT_EQ(valueOf(p, "corvanel_datagrams_dropped_total{reason=\"unknown_device\"}"), "1");
    EXPECT_EQ(valueOf(p, "corvanel_datagrams_dropped_total{reason=\"receive_buffer_full\"}"), "0");
}

TEST_F(MetricsPageTest, OpenMetricsNamesFamiliesByTheirBaseAndEndsWithEof)
{
    startAndReport(MacA, "Boiler-3");
    counters(MacA, 1, 5, 6);
    // In OpenMetrics the TYPE and UNIT lines name the family by its base name, without _total or
    // _info, while samples keep _total, and the page ends with a single end marker.
    const QByteArray p = page(ExpositionFormat::OpenMetrics100);
    EXPECT_TRUE(p.endsWith("\n# EOF\n"));
    EXPECT_EQ(p.count("# EOF"), 1);
    EXPECT_TRUE(p.contains("# TYPE corvanel_port_transmit_bytes counter\n# UNIT corvanel_port_transmit_bytes bytes\n"));
    EXPECT_TRUE(p.contains("# TYPE corvanel_device info\n"));
    EXPECT_TRUE(p.contains("# TYPE corvanel_build info\n"));
    EXPECT_EQ(valueOf(p, "corvanel_port_transmit_bytes_total" + portOf(MacA, 1)), "5");
    EXPECT_EQ(valueOf(p, "corvanel_device_starts_total" + A), "1");
}

// Each case clears the table, sends the name in a device-info frame, and checks that the page
// escapes quotes and backslashes, turns a line break into a space, and cuts a name at its first
// invalid UTF-8 byte.
TEST_F(MetricsPageTest, HostileDeviceNamesStayInsideTheirLabel)
{
    struct Case {
        const char *what;
        QByteArray name;      // as the device sends it
        QByteArray label;     // as the page writes it
    };
    const Case cases[] = {
        {"quotes", "Boiler \"3\"", "Boiler \\\"3\\\""},
        {"backslashes", "C:\\plant\\", "C:\\\\plant\\\\"},
        {"a line break (the table keeps it as a space)", "one\ntwo", "one two"},
        {"a forged sample", "x\"} 1\ncorvanel_device_up{mac=\"evil", "x\\\"} 1 corvanel_device_up{mac=\\\"evil"},
        {"bytes that are not UTF-8 at the end (cut off)", "Kiln\xFF\xFE", "Kiln"},
        {"a byte that is not UTF-8 inside (cut before it)", "Ki\xFFln", "Ki"},
        {"a lone continuation byte", "\x80", ""},
        {"Korean", "\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC", "\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC"},
        {"a Korean name cut inside a character", "\xEB\xB3\xB4\xEC\x9D", "\xEB\xB3\xB4"},
    };
    for (const Case &c : cases) {
        engine->state().deviceTable.clear();
        receive(deviceFrame(macBytes(MacA), 0x10, 0, deviceInfoText(c.name)));
        const QByteArray p = page();
        // The expected sample, up to the group label, shows exactly where the name's label ends.
        const QByteArray expected = "corvanel_device_info{mac=\"0011223344AA\",name=\"" + c.label + "\",group=";
        // The leading line break means the label must start a line of its own; on failure, the
        // page is printed up to the next family's help line.
        EXPECT_TRUE(p.contains("\n" + expected)) << c.what << "\n" << p.left(p.indexOf("# HELP corvanel_device_last")).toStdString();
        // Every line is a comment or one sample of a known family.
        for (const QByteArray &line : p.split('\n'))
            EXPECT_TRUE(line.isEmpty() || line.startsWith("# ") || line.startsWith("corvanel_")) << c.what << ": " << line.toStdString();
        // A forged sample in a name must not add a second device_up line.
        EXPECT_EQ(p.count("\ncorvanel_device_up{"), 1) << c.what;
        QStringDecoder decoder(QStringDecoder::Utf8);
        (void)decoder.decode(p);
        // The whole page must decode as UTF-8, including the names that were cut.
        EXPECT_FALSE(decoder.hasError()) << c.what;
    }
}
