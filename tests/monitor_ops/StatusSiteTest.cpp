/*
 * Exercises the monitor's status web site end to end: a test engine is fed device datagrams
 * through `receive`, and the pages and JSON are fetched over HTTP with `http`/`get`.
 * StatusSiteTest covers the fleet page, the device page and the rate figures, and checks that
 * device texts stay escaped. It also covers paths and headers, and how long a built fleet answer
 * is reused. DevicePageHistoryTest adds a HistoryRecorder and a RecorderPortDays reader, and
 * writes minutes straight into the store. Each test can then check the last-day plots. TearDown
 * detaches the site from the reader before the reader and recorder are destroyed.
 */
#include "tests/monitor_ops/OpsFixture.h"

#include "monitor/core/DeviceTable.h"
#include "monitor/core/WindowLinks.h"
#include "monitor/ops/WebPage.h"
#include "monitor/ops/WebText.h"
#include "monitor/history/HistoryRecorder.h"
#include "monitor/history/RecorderPortDays.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const char *MacA = "0011223344AA";
const char *MacB = "0011223344BB";
const char *MacC = "0011223344CC";
const char *MacD = "0011223344DD";

// Decodes the whole buffer and reports whether the decoder met any invalid sequence; the decoded
// text itself is thrown away.
bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

// A time as the JSON gives it: ISO 8601 with the offset from UTC, always.
QString iso(const QDateTime &time) { return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate); }
// True when the text ends in `Z` or a `+hh:mm`/`-hh:mm` offset, so a time written without a zone
// fails the check.
bool hasOffset(const QString &time) { return QRegularExpression("(Z|[+-]\\d\\d:\\d\\d)$").match(time).hasMatch(); }
} // namespace

// The web status page, the device page and their JSON, from a real engine fed
// with datagrams, over the real HTTP endpoint.
class StatusSiteTest : public OpsTest {
protected:
    void SetUp() override
    {
        OpsTest::SetUp();
        // Without this a second request in the same test could get an answer built before the last
        // datagram, and the expectations would trail the engine.
        service->site().setReuseWithinMs(0); // every answer shows the engine as it is now
    }
    void counters(const char *mac, int port, quint32 tx, quint32 rx, quint32 pe = 0, quint32 fe = 0, quint32 oe = 0)
    {
        // Sends one counters report for a single port as a device frame; the parity, framing and
        // overrun counts default to zero.
        receive(deviceFrame(macBytes(mac), 0x72, quint8(port), countersPayload(tx, rx, pe, fe, oe)));
    }
    // Port states as a port status report carries them, port 1 first.
    void portStates(const QByteArray &mac, std::initializer_list<int> states)
    {
        // The report always carries 16 state bytes; states not given stay 0, which the pages show
        // as "unused".
        QByteArray payload(16, '\0');
        int i = 0;
        for (const int s : states)
            payload[i++] = char(s);
        // The MAC arrives as hex text and is turned into its 6 raw bytes for the frame.
        receive(deviceFrame(QByteArray::fromHex(mac), 0x30, 0, payload));
    }
    HttpReply ok(const QByteArray &path)
    {
        HttpReply reply = http(get(path));
        // On failure, prints the path and the first 400 bytes of the raw reply so the cause shows
        // in the log.
        EXPECT_EQ(reply.status, 200) << path.toStdString() << "\n" << reply.raw.left(400).toStdString();
        return reply;
    }
    QJsonObject json(const QByteArray &path)
    {
        const HttpReply reply = ok(path);
        EXPECT_EQ(reply.header("Content-Type"), "application/json");
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << reply.body.toStdString();
        // On a parse error this still returns an empty object, so later field checks fail instead
        // of crashing.
        return document.object();
    }
    static QStringList macsOf(const QJsonValue &subGroup)
    {
        QStringList macs;
        // Collects the MACs in the order the JSON lists them, so comparisons also check ordering
        // within a sub group.
        for (const QJsonValue &d : subGroup["devices"].toArray())
            macs << d["mac"].toString();
        return macs;
    }
};

TEST_F(StatusSiteTest, TheFleetAsTheTreeShowsItWithItsSummaryAndTodaysEvents)
{
    startAndReport(MacA, "Boiler-3");
    startAndReport(MacB, "Pump");
    startAndReport(MacC, "Press");
    // The tree timer is what creates tree nodes for devices already reported; without this call
    // `findDevice` below finds nothing.
    engine->TreeTimerTimer(); // nodes for A, B and C under Default/Default
    // The operator moved C to Plant A / Line 1 and named it "Press 1", as the tree commands do.
    DeviceTreeModel &tree = engine->tree();
    TreeNode *plant = tree.addGroup("Plant A");
    TreeNode *line = tree.addChild(plant, "Line 1");
    tree.addChild(plant, "Line 2");
    TreeNode *node = tree.findDevice("Default", "Default", "Press<0011223344CC>");
    ASSERT_TRUE(node);
    tree.moveToLastChild(node, line);
    tree.rename(node, "Press 1");
    // Index 2 picks C, the third device started, so the engine's own record agrees with the tree
    // move and the rename.
    engine->setDeviceGroup(2, "Plant A");
    engine->setDeviceSubGroup(2, "Line 1");
    engine->setDeviceLabel(2, "Press 1");
    // D reported a moment ago: no node yet, shown after the others of its sub group.
    startAndReport(MacD, "Fan");
    portStates(MacA, {2, 1, 0});
    // The 3000 ms pass before B fails, so A was last heard 3000 ms before now and B's failure time
    // is now.
    clock.advanceMs(3000);
    engine->deviceStateMessage(MacB, AliveState::LED_FAIL);
    const QDateTime failedAt = clock.now();

    const QJsonObject fleet = json("/api/v1/fleet");
    // Four known devices: A, C and D are up, and B counts only as failed.
    EXPECT_EQ(fleet["summary"].toObject(), QJsonObject({{"devices", 4}, {"up", 3}, {"failed", 1}}));
    const QJsonObject monitor = fleet["monitor"].toObject();
    EXPECT_EQ(monitor["version"].toString(), CORVANEL_VERSION_TEXT);
    EXPECT_EQ(monitor["started"].toString(), iso(engine->startedAt()));
    EXPECT_EQ(monitor["now"].toString(), iso(clock.now()));
    const QJsonArray groups = fleet["groups"].toArray();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]["name"].toString(), "Default");
    // D follows A and B because it has no tree node yet; nodes keep tree order and devices without
    // one come after them.
    EXPECT_EQ(macsOf(groups[0]["subgroups"][0]), (QStringList{MacA, MacB, MacD}));
    EXPECT_EQ(groups[1]["name"].toString(), "Plant A");
    EXPECT_EQ(groups[1]["subgroups"][0]["name"].toString(), "Line 1");
    EXPECT_EQ(macsOf(groups[1]["subgroups"][0]), QStringList{MacC});
    EXPECT_EQ(groups[1]["subgroups"][1]["name"].toString(), "Line 2");
    // An empty sub group is still listed, with an empty device array.
    EXPECT_TRUE(groups[1]["subgroups"][1]["devices"].toArray().isEmpty());

    const QJsonObject a = groups[0]["subgroups"][0]["devices"][0].toObject();
    EXPECT_EQ(a["label"].toString(), "Boiler-3<0011223344AA>");
    EXPECT_EQ(a["name"].toString(), "Boiler-3");
    EXPECT_EQ(a["group"].toString(), "Default");
    EXPECT_EQ(a["subgroup"].toString(), "Default");
    EXPECT_EQ(a["ip"].toString(), "127.0.0.1");
    EXPECT_EQ(a["model"].toString(), "CB-4");
    EXPECT_EQ(a["firmware"].toString(), "2.1.0");
    EXPECT_EQ(a["state"].toString(), "up");
    EXPECT_EQ(a["since"].toString(), iso(engine->startedAt()));
    // A's last datagram came before the 3000 ms advance, hence now minus 3000.
    EXPECT_EQ(a["last_heard"].toString(), iso(clock.now().addMSecs(-3000)));
    for (const char *field : {"since", "last_heard"})
        EXPECT_TRUE(hasOffset(a[field].toString())) << field << ": " << a[field].toString().toStdString();
    EXPECT_TRUE(hasOffset(monitor["now"].toString()));
    // States 2, 1 and 0 map to connected, closed and unused; the fourth port was sent as 0 by the
    // zero-filled payload.
    EXPECT_EQ(a["ports"].toArray(), QJsonArray({"connected", "closed", "unused", "unused"}));
    const QJsonObject b = groups[0]["subgroups"][0]["devices"][1].toObject();
    EXPECT_EQ(b["state"].toString(), "failed");
    EXPECT_EQ(b["since"].toString(), iso(failedAt));
    // B never sent a port status report, so every port is "unknown" rather than "unused".
    EXPECT_EQ(b["ports"].toArray(), QJsonArray({"unknown", "unknown", "unknown", "unknown"})) << "no port status yet";
    // The label of C comes from the rename, not from the name and MAC of the device.
    EXPECT_EQ(groups[1]["subgroups"][0]["devices"][0]["label"].toString(), "Press 1");

    const QJsonArray events = fleet["events"].toArray();
    ASSERT_FALSE(events.isEmpty());
    // The JSON keeps events oldest first: the port status report writes one line per port, so the
    // port 16 line is the last.
    EXPECT_EQ(events.last().toString(), "[20070509-101112][Boiler-3<0011223344AA>]port 16  not used");
    // The fleet JSON carries exactly the engine's recent events, no more and no fewer.
    EXPECT_EQ(events.size(), engine->recentEvents().size());

    // The page shows the same, as plain HTML.
    const HttpReply page = ok("/");
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    const QByteArray &html = page.body;
    EXPECT_TRUE(html.contains("<span class=\"count known\">4 known</span> <span class=\"count up\">3 up</span> "
                              "<span class=\"count failed\">1 failed</span>"));
    const qsizetype rowA = html.indexOf("<tr id=\"device-0011223344AA\" class=\"device up\">");
    const qsizetype rowB = html.indexOf("<tr id=\"device-0011223344BB\" class=\"device failed\">");
    const qsizetype rowD = html.indexOf("<tr id=\"device-0011223344DD\" class=\"device up\">");
    const qsizetype rowC = html.indexOf("<tr id=\"device-0011223344CC\" class=\"device up\">");
    // Row order checks the same tree order as the JSON: A, B, then node-less D in Default, then C
    // in Plant A.
    EXPECT_TRUE(rowA > 0 && rowA < rowB && rowB < rowD && rowD < rowC) << html.toStdString();
    // The label is HTML-escaped inside a `bdi` element, so the angle brackets around the MAC
    // appear as entities.
    EXPECT_TRUE(html.contains("<a href=\"/device/0011223344AA\"><bdi>Boiler-3&lt;0011223344AA&gt;</bdi></a>"));
    // The failure time is shown in local form without an offset, unlike the JSON.
    EXPECT_TRUE(html.contains("<td class=\"since\" data-label=\"Since\">2007-05-09 10:11:15</td>")) << "B failed then";
    EXPECT_TRUE(html.contains("<td class=\"ports\" data-label=\"Ports\"><span class=\"strip\">"
                              "<span class=\"port connected\" title=\"Port 01: connected\"></span>"
                              "<span class=\"port closed\" title=\"Port 02: closed\"></span>"));
    // A group with no devices of its own still gets its heading row, spanning all 8 columns.
    EXPECT_TRUE(html.contains("<tbody class=\"group\"><tr class=\"group-row\"><th colspan=\"8\"><bdi>Plant A</bdi></th></tr></tbody>"));
    EXPECT_TRUE(html.contains("<tbody class=\"subgroup\"><tr class=\"subgroup-row\"><th colspan=\"8\"><bdi>Line 2</bdi></th></tr>\n"
                              "<tr class=\"empty-row\"><td colspan=\"8\">No devices.</td></tr>\n</tbody>"));
    EXPECT_EQ(html.count("<table"), 1) << "one table, its columns the same for every sub group";
    // Newest event first.
    EXPECT_LT(html.indexOf("port 16  not used"), html.indexOf("port 01  Connect Successfully"));
    EXPECT_TRUE(html.contains("<script src=\"/static/status.js\" defer></script>"));
    // Without script the page falls back to a 10-second meta refresh.
    EXPECT_TRUE(html.contains("<noscript><meta http-equiv=\"refresh\" content=\"10\"></noscript>"));
    EXPECT_EQ(html.count("<script"), 1) << "no inline script";
}

TEST_F(StatusSiteTest, TheDevicePageShowsEachPortAsTheStatisticsWindowDoesWithItsRates)
{
    startAndReport(MacA, "Boiler-3");
    portStates(MacA, {2, 1, 0, 2});
    // Protocol and reset count are read from the device detail store, the same one the statistics
    // window writes.
    engine->state().detail.write(MacA, "PORT_01_PROTOCOL", "TCP Server"); // a statistics window asked the device
    engine->state().detail.write(MacA, "PORT_COUNT_RS_02", "3");          // and the operator reset port 2 three times
    counters(MacA, 1, 1000, 2000, 1, 2, 3);
    clock.advanceMs(2000);
    // Over these 2 s, Tx went 1000 to 3000 and Rx 2000 to 2500, giving (3000-1000)/2 = 1000 and
    // (2500-2000)/2 = 250 bytes per second.
    counters(MacA, 1, 3000, 2500, 1, 2, 3);
    // Port 4's stored Tx count is not a number, which the JSON must give as null.
    engine->state().detail.write(MacA, "PORT_COUNT_TX_04", "garbage");

    const QJsonObject d = json("/api/v1/devices/0011223344AA");
    EXPECT_EQ(d["mac"].toString(), MacA);
    EXPECT_EQ(d["state"].toString(), "up");
    // Rates are taken over a 10-second window; the rate test below relies on the same window.
    EXPECT_EQ(d["rate_window_seconds"].toInt(), 10);
    const QJsonArray ports = d["ports"].toArray();
    ASSERT_EQ(ports.size(), 4);
    EXPECT_EQ(ports[0].toObject(), QJsonObject({{"port", 1},
                                                {"state", "connected"},
                                                {"protocol", "TCP Server"},
                                                {"transmit_bytes", 3000},
                                                {"receive_bytes", 2500},
                                                {"parity_errors", 1},
                                                {"framing_errors", 2},
                                                {"overrun_errors", 3},
                                                {"reset_count", 0},
                                                {"transmit_bytes_per_second", 1000},
                                                {"receive_bytes_per_second", 250}}));
    const QJsonObject p2 = ports[1].toObject();
    EXPECT_EQ(p2["state"].toString(), "closed");
    EXPECT_EQ(p2["transmit_bytes"].toInt(), 0) << "never reported: 0, as the statistics window shows";
    EXPECT_EQ(p2["reset_count"].toInt(), 3);
    // Port 2 has no two counters reports, so it has no rate, and the JSON gives null instead of 0.
    EXPECT_TRUE(p2["transmit_bytes_per_second"].isNull());
    EXPECT_EQ(ports[2]["state"].toString(), "unused");
    EXPECT_TRUE(ports[3]["transmit_bytes"].isNull()) << "a stored value that is not a number is not made one";

    const QByteArray html = ok("/device/0011223344AA").body;
    EXPECT_TRUE(html.contains("<h1 id=\"title\"><bdi>Boiler-3&lt;0011223344AA&gt;</bdi></h1>"));
    EXPECT_TRUE(html.contains("<p id=\"state\" class=\"device-state up\"><span class=\"dot\"></span><span class=\"text\">"
                              "up since 2007-05-09 10:11:12</span></p>"));
    EXPECT_TRUE(html.contains("<tr id=\"port-01\" class=\"port-row connected\"><td class=\"number\" data-label=\"Port\">01</td>"
                              "<td class=\"state\" data-label=\"State\"><span><span class=\"port connected\"></span>connected</span></td>"
                              "<td class=\"protocol\" data-label=\"Protocol\"><bdi>TCP Server</bdi></td>"
                              "<td class=\"tx\" data-label=\"Tx Bytes\">3000</td><td class=\"rx\" data-label=\"Rx Bytes\">2500</td>"
                              "<td class=\"parity\" data-label=\"Parity\">1</td>"
                              "<td class=\"framing\" data-label=\"Framing Error\">2</td>"
                              "<td class=\"overrun\" data-label=\"Overrun Error\">3</td>"
                              "<td class=\"resets\" data-label=\"Reset Count\">0</td>"
                              "<td class=\"tx-rate\" data-label=\"Tx B/s\">1000</td>"
                              "<td class=\"rx-rate\" data-label=\"Rx B/s\">250</td>"
                              "<td class=\"history\" data-label=\"Last day\"><span class=\"no-history\">no history</span></td></tr>"))
        << html.toStdString();
    EXPECT_TRUE(html.contains("<td class=\"resets\" data-label=\"Reset Count\">3</td>"));
    // In HTML a missing rate and a missing protocol both show as the same dash.
    EXPECT_TRUE(html.contains("<td class=\"tx-rate\" data-label=\"Tx B/s\">\xE2\x80\x93</td>")) << "no rate: a dash";
    EXPECT_TRUE(html.contains("<td class=\"protocol\" data-label=\"Protocol\">\xE2\x80\x93</td>"))
        << "a protocol not asked for yet: a dash";
    // The device page tells its script which JSON to poll through `data-source`.
    EXPECT_TRUE(html.contains("<body data-page=\"device\" data-source=\"/api/v1/devices/0011223344AA\">"));
}

TEST_F(StatusSiteTest, RatesAcrossAWrapAClearAStopAndAFailure)
{
    startAndReport(MacA, "Boiler-3");
    const PortRates &rates = service->site().rates();
    // Reads the current Tx rate of port 3 of A, which is empty when there is no rate.
    auto tx = [&] { return rates.rate(MacA, 3).transmit; };
    // The first count is 1000 below 2^32 (4294967296 - 4294966296 = 1000), so the next report
    // wraps.
    counters(MacA, 3, 4294966296u, 0);
    EXPECT_FALSE(tx()) << "one report is no rate";
    clock.advanceMs(2000);
    counters(MacA, 3, 1000, 0); // 2000 bytes later, across the 32-bit wrap
    // 1000 bytes up to the wrap plus 1000 after it make 2000 bytes in 2 s, i.e. 1000 B/s.
    EXPECT_EQ(tx(), 1000.0);
    clock.advanceMs(2000);
    counters(MacA, 3, 5000, 0);
    // From the first report to this one: 1000 + 5000 = 6000 bytes over 4 s, i.e. 1500 B/s.
    EXPECT_EQ(tx(), 1500.0) << "over every report within the window";

    // The device cleared its counters: what came before does not compare.
    receive(deviceFrame(macBytes(MacA), 0x40, 3, {}));
    clock.advanceMs(2000);
    counters(MacA, 3, 100, 0);
    EXPECT_FALSE(tx());
    clock.advanceMs(2000);
    counters(MacA, 3, 300, 0);
    // Only the two reports since the clear count: (300 - 100) / 2 s = 100 B/s.
    EXPECT_EQ(tx(), 100.0);

    // Reports older than the window give no rate of now.
    clock.advanceMs(12000);
    counters(MacA, 3, 1500, 0);
    EXPECT_FALSE(tx()) << "the only other report is out of the window";
    clock.advanceMs(2000);
    counters(MacA, 3, 1700, 0);
    // (1700 - 1500) / 2 s = 100 B/s.
    EXPECT_EQ(tx(), 100.0);
    // 10001 ms puts the last report just outside the 10-second window, with no new report.
    clock.advanceMs(10001);
    EXPECT_FALSE(tx()) << "it stopped reporting";

    // A device that fails has no rate until it reports again twice.
    counters(MacA, 3, 1900, 0);
    clock.advanceMs(2000);
    counters(MacA, 3, 2100, 0);
    ASSERT_TRUE(tx());
    engine->deviceStateMessage(MacA, AliveState::LED_FAIL);
    // The failure drops the rate at once, although both reports are still within the window.
    EXPECT_FALSE(tx());
    EXPECT_FALSE(rates.rate(MacB, 1).transmit);
    // An unknown device and a port number beyond those reported both give no rate instead of an
    // error.
    EXPECT_FALSE(rates.rate(MacA, 17).transmit);
}

// Names, models and firmware texts that a device (or a forged datagram) might
// send, through the real dispatcher: none may break or script a page or its JSON.
TEST_F(StatusSiteTest, HostileDeviceTextsCannotBreakOrScriptThePages)
{
    struct Case {
        const char *name;
        // Raw bytes, not text, so invalid UTF-8, NUL and CR/LF reach the dispatcher unchanged.
        QByteArray nameBytes; // as the device sends them
        QByteArray model;
    };
    const Case cases[] = {
        {"a script element", "<script>alert(1)</script>", "CB-4"},
        {"an attribute break-out", "\"'><img src=x onerror=alert(1)>", "\"><svg onload=alert(1)>"},
        {"not UTF-8", "Pump \xFF\xFE<b>x</b>", "CB\xC0\xAF"},
        {"a right-to-left override", "abc\xE2\x80\xAEgpj.exe", "CB-4"},
        {"line breaks and a NUL", QByteArray("a\r\n[forged]\0b", 13), "CB-4"},
        {"a closing tag and an entity", "</bdi></td></tr></table><h1>x</h1>&amp;", "</style>"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case a device of its own; the pages show all of them by now.
        const QByteArray mac = "00112233440" + QByteArray::number(++n);
        // The model bytes are reused as the firmware text, so both fields carry the hostile text.
        const QByteArray info = "Ports=2,Model=" + c.model + ",Firmware_Version=" + c.model + ",IP=127.0.0.1,Name=" + c.nameBytes;
        receive(deviceFrame(QByteArray::fromHex(mac), 0xFF, 0, {}));
        receive(deviceFrame(QByteArray::fromHex(mac), 0x10, 0, info));
        portStates(mac, {2, 1}); // event lines with the device's label
        // Gives the new device its tree node before the pages are read.
        engine->TreeTimerTimer();
        ASSERT_EQ(engine->devices().size(), n);
        // Relies on the newly reported device being listed last.
        const Engine::DeviceFacts facts = engine->devices().last();
        ASSERT_EQ(facts.mac, mac);

        const QStringList paths = {"/", "/api/v1/fleet", "/device/" + mac, "/api/v1/devices/" + mac};
        for (const QString &path : paths) {
            const HttpReply reply = ok(path.toUtf8());
            const QByteArray &body = reply.body;
            // Invalid input bytes must not pass through to the output.
            EXPECT_TRUE(validUtf8(body)) << path.toStdString();
            EXPECT_FALSE(body.contains("<img") || body.contains("<svg") || body.contains("<b>") || body.contains("<h1>x"))
                << path.toStdString() << "\n" << body.toStdString();
            EXPECT_FALSE(body.contains("\xE2\x80\xAE")) << path.toStdString();
            EXPECT_FALSE(body.contains('\0')) << path.toStdString();
            if (path.startsWith("/api/")) {
                QJsonParseError error;
                const QJsonObject o = QJsonDocument::fromJson(body, &error).object();
                ASSERT_EQ(error.error, QJsonParseError::NoError) << body.toStdString();
                QJsonObject d = o;
                // In the fleet JSON, finds this case's device; none were moved, so all are in the
                // first sub group of the first group.
                if (path.contains("fleet"))
                    for (const QJsonValue &each : o["groups"][0]["subgroups"][0]["devices"].toArray())
                        if (each["mac"].toString() == facts.mac)
                            d = each.toObject();
                ASSERT_EQ(d["mac"].toString(), facts.mac);
                // The JSON keeps the text and relies on JSON escaping; only the HTML is filtered,
                // by the checks above.
                EXPECT_EQ(d["name"].toString(), facts.name) << "the JSON keeps the device's own text";
                EXPECT_EQ(d["label"].toString(), facts.displayName);
                EXPECT_EQ(d["model"].toString(), facts.model);
            } else {
                EXPECT_EQ(body.count("<script"), 1) << "only the page's own script\n" << body.toStdString();
                EXPECT_EQ(body.count("</table>"), 1) << "the one table of the page is whole";
                // The fleet page has one row per device so far, and the device page has one per
                // port, of which there are 2.
                EXPECT_EQ(body.count("<tr id="), path == "/" ? n : 2) << "every device's row, every port's row";
                // The label appears exactly as WebText would escape it for HTML.
                EXPECT_TRUE(body.contains(WebText::html(facts.displayName))) << body.toStdString();
                EXPECT_EQ(reply.header("Content-Security-Policy"), WebPage::contentSecurityPolicy());
            }
        }
    }
}

TEST_F(StatusSiteTest, PathsStatusesAndHeaders)
{
    startAndReport(MacA, "Boiler-3");
    struct Case {
        QByteArray path;
        int status;
        QByteArray type;
        QByteArray bodyHas;
    };
    const QByteArray html = "text/html; charset=utf-8";
    const QByteArray json = "application/json";
    const Case cases[] = {
        {"/", 200, html, "data-page=\"fleet\""},
        {"/?refresh=1", 200, html, "data-page=\"fleet\""},
        {"/device/0011223344AA", 200, html, "data-page=\"device\""},
        {"/device/0011223344aa", 200, html, "data-page=\"device\""},
        {"/device/00-11-22-33-44-AA", 200, html, "data-page=\"device\""},
        {"/device/00:11:22:33:44:aa", 200, html, "data-page=\"device\""},
        {"/device/FFFFFFFFFFFF", 404, html, "<code>FFFFFFFFFFFF</code>"},
        {"/device/0011223344AA00", 404, html, "No such device"},
        {"/device/%3Cscript%3Ealert(1)%3C/script%3E", 404, html, "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"/device/", 404, "text/plain; charset=utf-8", "404"},
        {"/api/v1/fleet", 200, json, "\"summary\":{\"devices\":1,"},
        {"/api/v1/devices/0011223344AA", 200, json, "\"mac\":\"0011223344AA\""},
        {"/api/v1/devices/00-11-22-33-44-aa", 200, json, "\"mac\":\"0011223344AA\""},
        {"/api/v1/devices/AABBCCDDEEFF", 404, json, "{\"error\":\"no device with the MAC \\\"AABBCCDDEEFF\\\"\"}"},
        {"/api/v1/devices/%22%3C", 404, json, "\\\"\\\"\\u003C\\\""},
        {"/static/status.js", 200, "text/javascript; charset=utf-8", "textContent"},
        {"/static/status.css", 200, "text/css; charset=utf-8", "@media"},
        {"/static/icon.svg", 200, "image/svg+xml", "<svg"},
        {"/static/other.js", 404, "text/plain; charset=utf-8", "404"},
        {"/api/v1/", 404, "text/plain; charset=utf-8", "404"},
    };
    for (const Case &c : cases) {
        const HttpReply reply = http(get(c.path));
        EXPECT_EQ(reply.status, c.status) << c.path.toStdString();
        EXPECT_EQ(reply.header("Content-Type"), c.type) << c.path.toStdString();
        EXPECT_TRUE(reply.body.contains(c.bodyHas)) << c.path.toStdString() << "\n" << reply.body.toStdString();
        // Every answer, including plain 404s, carries `nosniff`.
        EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff") << c.path.toStdString();
        if (c.type == html) {
            EXPECT_EQ(reply.header("Content-Security-Policy"), WebPage::contentSecurityPolicy()) << c.path.toStdString();
        }
    }
    // The policy: nothing from elsewhere, no inline script or style.
    const QByteArray csp = WebPage::contentSecurityPolicy();
    EXPECT_TRUE(csp.startsWith("default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self';"));
    EXPECT_FALSE(csp.contains("unsafe") || csp.contains("http") || csp.contains("*") || csp.contains("data:"));

    const HttpReply head = http(get("/", {}, "HEAD"));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    // HEAD gives no body but still states the length of the page a GET would send, here more than
    // 500 bytes.
    EXPECT_GT(head.header("Content-Length").toInt(), 500);
}

TEST_F(StatusSiteTest, TheFleetIsBuiltAtMostOnceASecondForAllWhoAsk)
{
    qint64 now = 0;
    StatusSite &site = service->site();
    site.setReuseWithinMs(1000);
    // The site's own steady clock is replaced by `now`, so the test moves it by hand and the
    // engine clock plays no part.
    site.setSteadyClock([&now] { return now; });
    startAndReport(MacA, "Boiler-3");
    const QByteArray first = ok("/api/v1/fleet").body;
    const QByteArray firstPage = ok("/").body;
    startAndReport(MacB, "Pump");
    now += 999;
    // Built at `now` 0 and asked again at 999 ms, B's arrival is not yet shown; the cache covers
    // the fleet JSON and the page alike.
    EXPECT_EQ(ok("/api/v1/fleet").body, first) << "within the second: the same answer";
    EXPECT_EQ(ok("/").body, firstPage);
    EXPECT_TRUE(ok("/api/v1/devices/0011223344BB").body.contains("Pump")) << "a device's own page is always fresh";
    now += 1;
    // At 1000 ms the reuse span of 1000 has passed, so the next answer is built anew.
    EXPECT_TRUE(ok("/api/v1/fleet").body.contains(MacB)) << "a second later it is built again";
    EXPECT_TRUE(ok("/").body.contains(MacB));
    // Any step backward of the steady clock rebuilds, instead of keeping the old answer until the
    // clock catches up.
    now -= 5000; // a clock that went back does not keep an old answer
    startAndReport(MacC, "Press");
    EXPECT_TRUE(ok("/api/v1/fleet").body.contains(MacC));
}

namespace {

// The cell of a port's last day on the device page.
QString historyCellOf(const QString &html, int port)
{
    // Non-greedy matches keep each capture inside its own row; the port number is zero-padded to
    // two digits, so port 1 looks for `port-01`.
    const QRegularExpression row(QStringLiteral("<tr id=\"port-%1\".*?(<td class=\"history\" data-label=\"Last day\">.*?</td>)</tr>")
                                     .arg(port, 2, 10, QLatin1Char('0')));
    const QRegularExpressionMatch m = row.match(html);
    // On no match this returns a marker that no expected cell equals, so the check fails and shows
    // why.
    return m.hasMatch() ? m.captured(1) : QStringLiteral("(no row)");
}

} // namespace

// Each port's last day on the device page, from the monitor's own history through
// its narrow read interface, over the real HTTP endpoint.
class DevicePageHistoryTest : public StatusSiteTest {
protected:
    void TearDown() override
    {
        // The site is detached first, then the reader, which holds a reference to the recorder,
        // then the recorder is stopped and freed.
        service->site().setPortHistory(nullptr);
        days.reset();
        if (recorder)
            recorder->stop();
        recorder.reset();
        StatusSiteTest::TearDown();
    }
    void startHistory(bool enabled)
    {
        recorder = std::make_unique<HistoryRecorder>(*engine, *totals);
        HistorySettings settings;
        settings.enabled = enabled;
        // Caps the store at 16 MB.
        settings.maxMb = 16;
        recorder->start(settings);
        days = std::make_unique<RecorderPortDays>(*recorder);
        // The site reads history only through this reader; without it every port shows "no
        // history".
        service->site().setPortHistory(days.get());
    }
    // One port's minute, `minutesAgo` before now, written straight into the store.
    void minute(HistoryStore::Batch &batch, int port, int minutesAgo, quint64 tx, quint64 rx)
    {
        History::Sample s;
        const qint64 now = clock.now().toSecsSinceEpoch();
        // Rounds now down to the start of its minute, then steps back whole minutes; with now at
        // 125 s and one minute ago, 125 - 5 - 60 = 60.
        s.time = now - now % 60 - 60 * qint64(minutesAgo);
        s.port = port;
        s.counts = {tx, rx, 0, 0, 0};
        s.state = 2;
        s.reports = 30;
        batch.samples.append({MacA, s});
    }
    QString devicePage() { return QString::fromUtf8(ok("/device/0011223344AA").body); }

    std::unique_ptr<HistoryRecorder> recorder;
    std::unique_ptr<RecorderPortDays> days;
};

TEST_F(DevicePageHistoryTest, EachPortsLastDayIsDrawnFromTheHistory)
{
    startAndReport(MacA, "Boiler-3");
    portStates(MacA, {2, 2, 2, 2});
    startHistory(true);
    HistoryStore::Batch batch;
    for (int m = 1; m <= 30; ++m)
        minute(batch, 1, m, 60000, 6000); // 1000 and 100 bytes a second
    for (int m = 100; m <= 110; ++m)
        minute(batch, 1, m, 60000, 6000); // an hour and more of silence between
    minute(batch, 2, 5, 600, 0);
    // 26 × 60 minutes is 26 hours before now, outside the last 24 hours.
    minute(batch, 4, 26 * 60, 60000, 60000); // more than a day ago
    ASSERT_TRUE(recorder->store()->write(batch, clock.now())) << qPrintable(recorder->store()->error());

    const HttpReply reply = ok("/device/0011223344AA");
    const QString html = QString::fromUtf8(reply.body);
    const QString port1 = historyCellOf(html, 1);
    EXPECT_TRUE(port1.startsWith("<td class=\"history\" data-label=\"Last day\"><svg class=\"spark\"")) << port1.toStdString();
    EXPECT_TRUE(port1.contains("aria-label=\"Port 01, last day: Tx peak 1000 B/s, Rx peak 100 B/s\">"
                               "<title>Port 01, last day: Tx peak 1000 B/s, Rx peak 100 B/s</title>"))
        << port1.toStdString();
    const QRegularExpressionMatch tx = QRegularExpression("<path class=\"tx\" d=\"(M[^\"]+)\"/>").match(port1);
    ASSERT_TRUE(tx.hasMatch()) << port1.toStdString();
    // Each `M` starts a new path segment, so the two runs of minutes give two pieces with the gap
    // between them.
    EXPECT_EQ(tx.captured(1).count('M'), 2) << "the silence is a gap: " << tx.captured(1).toStdString();
    // 600 bytes over its one reported 60-second minute is 10 B/s; minutes with no report are left
    // out of the average instead of counted as zero.
    EXPECT_TRUE(historyCellOf(html, 2).contains("Port 02, last day: Tx peak 10 B/s, Rx peak 0 B/s"))
        << "600 bytes in the one minute of its ten that was reported";
    EXPECT_EQ(historyCellOf(html, 3), "<td class=\"history\" data-label=\"Last day\"><span class=\"no-history\">no history</span></td>");
    EXPECT_TRUE(historyCellOf(html, 4).contains("no history")) << "a day and more ago is not the last day";
    EXPECT_TRUE(html.contains("<p id=\"history-note\" class=\"note\">Last day: <span class=\"key tx\">Tx</span> and "
                              "<span class=\"key rx\">Rx</span> bytes per second, 10-minute averages, until 2007-05-09 10:11:12.</p>"))
        << html.toStdString();
    // Drawn by the monitor: no style attribute the page's policy would refuse, nothing loaded.
    EXPECT_FALSE(html.contains("style=")) << "the policy allows no inline style";
    EXPECT_FALSE(html.contains("href=\"http")) << "nothing from elsewhere";
    EXPECT_EQ(reply.header("Content-Security-Policy"), WebPage::contentSecurityPolicy());

    // The fleet page stays without plots: a query per device on every build would not be cheap.
    EXPECT_FALSE(ok("/").body.contains("<svg"));

    // Asked again within the minute (a browser taking its plots again), the file is not read again.
    EXPECT_EQ(days->reads(), 1);
    EXPECT_EQ(devicePage(), html);
    EXPECT_EQ(days->reads(), 1);
    // Moving into the next minute makes the reader's cached answer stale.
    clock.advanceSeconds(60);
    devicePage();
    EXPECT_EQ(days->reads(), 2) << "a new minute, a new reading";
}

TEST_F(DevicePageHistoryTest, WithoutHistoryEveryPortSaysSoAndThePageSaysWhy)
{
    startAndReport(MacA, "Boiler-3");
    portStates(MacA, {2, 2});
    struct Case {
        const char *name;
        std::function<void()> make;
        const char *note;
    };
    // The cases run in order on one fixture, so each starts from what the one before left behind.
    const Case cases[] = {
        {"no history kept by this monitor", [] {}, "No history: this monitor keeps none."},
        {"disabled", [&] { startHistory(false); }, "No history: it is disabled in Config.ini ([History] enabled=0)."},
        {"a folder where the file belongs",
         [&] {
             // A directory at the path of the database file keeps the store from opening.
             QDir().mkpath(root.file("Data/History.sqlite/in-the-way"));
             startHistory(true);
         },
         "No history: the history cannot be read ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const QString html = devicePage();
        for (int port : {1, 2})
            EXPECT_EQ(historyCellOf(html, port),
                      "<td class=\"history\" data-label=\"Last day\"><span class=\"no-history\">no history</span></td>");
        EXPECT_TRUE(html.contains(QStringLiteral("<p id=\"history-note\" class=\"note\">%1").arg(c.note))) << html.toStdString();
        EXPECT_FALSE(html.contains("<svg"));
    }
}

// History written and then no more (a disk that filled): what there is is drawn, and
// the page says the history has stopped.
TEST_F(DevicePageHistoryTest, AHistoryThatIsNotBeingWrittenIsShownWithANote)
{
    startAndReport(MacA, "Boiler-3");
    portStates(MacA, {2});
    startHistory(true);
    HistoryStore::Batch batch;
    minute(batch, 1, 3, 6000, 6000);
    ASSERT_TRUE(recorder->store()->write(batch, clock.now()));
    // Closing the store lets the log file be replaced by a directory below.
    recorder->store()->close();
    // The next minute cannot be written: something that is not a file is in the way of its log.
    QFile::remove(root.file("Data/History.sqlite-wal"));
    QDir().mkpath(root.file("Data/History.sqlite-wal"));
    // 61 s crosses into a new minute, so the timer call has a minute to write.
    clock.advanceSeconds(61);
    recorder->MinuteTimerTimer();
    ASSERT_FALSE(recorder->writing()) << qPrintable(systemLog());
    // The directory is removed before the page is read, so what the page shows comes from the
    // stored minute and the recorder's stopped state.
    QDir(root.file("Data/History.sqlite-wal")).removeRecursively();
    const QString html = devicePage();
    EXPECT_TRUE(historyCellOf(html, 1).contains("<svg class=\"spark\"")) << html.toStdString();
    EXPECT_TRUE(html.contains("The history is not being written at the moment (see the system log); the plots end where it stopped."))
        << html.toStdString();
}
