#include "monitor/history/HistoryReader.h"
#include "monitor/history/HistoryStore.h"
#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/web_browser/HeadlessChromium.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString Device1 = QStringLiteral("02CB00000001");
const QString Device2 = QStringLiteral("02CB00000002");
const QString Device3 = QStringLiteral("02CB00000003");
const QString Device4 = QStringLiteral("02CB00000004");
// Names that try to script the page, break its markup and turn text around, as the
// simulator sends them (at most 32 bytes, as a device holds them; \xNN a byte):
// device 2 with a right-to-left override, device 4 with a byte that is not UTF-8.
const QString HostileName2 = QStringLiteral("<script>alert(1)</script>\"\\xE2\\x80\\xAEab");
const QString HostileName4 = QStringLiteral("<img src=x onerror=alert(2)>\\xFF");
// Device 2's label as the page must show it: as text, the override written out as
// the tree's label has it.
const QString HostileLabel2 = QStringLiteral("<script>alert(1)</script>\"<U+202E>ab<%1>").arg(Device2);

// A day of a port's traffic as the history keeps it, written beside the running
// monitor: a wave over the day, an hour of silence (no samples) and a cleared
// minute (nothing counted), ending a few minutes ago.
HistoryStore::Batch dayOfTraffic(const QString &mac, qint64 now, int ports)
{
    HistoryStore::Batch batch;
    const qint64 last = now - now % 60 - 180;
    for (qint64 t = last - 86400 + 60; t <= last; t += 60) {
        const qint64 ago = (last - t) / 60;
        if (ago >= 300 && ago < 360)
            continue;
        for (int port = 1; port <= ports; ++port) {
            History::Sample s;
            s.time = t;
            s.port = port;
            const double wave = 1.0 + std::sin(double(t) / 86400.0 * 6.2832 + port);
            s.counts = {quint64(60.0 * 400.0 * port * wave), quint64(60.0 * 300.0 * (2.0 - wave)), 0, 0, 0};
            if (ago == 500)
                s.counts = {};
            s.state = 2;
            s.reports = 30;
            batch.samples.append({mac, s});
        }
    }
    return batch;
}

bool isAtLeast(const QJsonValue &v, double n) { return v.isDouble() ? v.toDouble() >= n : v.toString().toDouble() >= n; }

} // namespace

// The web status page in a real headless Chromium, served by the headless monitor
// while the simulator feeds it on loopback.
class WebPageInBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (HeadlessChromium::program().isEmpty())
            GTEST_SKIP() << "chromium is not installed and could not be (scripts/install-deps.sh installs Debian's chromium)";
        startMonitor();
        if (HasFatalFailure())
            return;
        sim.setProgram(e2e::program("calderbeam-sim"));
        sim.setArguments({"--devices", "4", "--monitor", QStringLiteral("127.0.0.1:%1").arg(udpPort), "--report-interval",
                          "500", "--counter-rate", "1000", "--device-name", "2=" + HostileName2, "--device-name",
                          "4=" + HostileName4, "--tool-port", "0"});
        sim.start();
        ASSERT_TRUE(sim.waitForStarted());
        ASSERT_TRUE(browser.start()) << browser.error().toStdString();
    }

    void TearDown() override
    {
        e2e::quitSimulator(sim);
        e2e::terminate(monitor);
    }

    // The monitor on a UDP port that was free a moment ago; should another program
    // take it first, the monitor ends with status 2 and tries again on another. Its
    // HTTP endpoint takes any free port and says which in the system log.
    void startMonitor()
    {
        for (int attempt = 0; attempt < e2e::MonitorPortAttempts && httpPort == 0; ++attempt) {
            udpPort = e2e::candidateMonitorPort();
            root.write("Cfg/Config.ini", QStringLiteral("[Config]\r\nserver_port=%1\r\nAlive_time=2\r\n[Log]\r\nDeviceLog=1\r\n")
                                             .arg(udpPort)
                                             .toUtf8());
            monitor.setProgram(e2e::program("corvanel"));
            monitor.setArguments({"--headless", "--root", root.path(), "--http", "127.0.0.1:0"});
            monitor.start();
            ASSERT_TRUE(monitor.waitForStarted());
            static const QRegularExpression opened(QStringLiteral("HTTP Server <http://127\\.0\\.0\\.1:(\\d+)/>"));
            e2e::waitFor([&] {
                if (const QRegularExpressionMatch m = opened.match(QString::fromUtf8(systemLog())); m.hasMatch())
                    httpPort = quint16(m.captured(1).toUInt());
                return httpPort != 0 || monitor.state() == QProcess::NotRunning;
            });
        }
        ASSERT_NE(httpPort, 0) << systemLog().toStdString();
    }

    // A file of the monitor's root; empty until it exists.
    QByteArray fileText(const QString &name) const { return root.exists(name) ? root.read(name) : QByteArray(); }
    QByteArray systemLog() const { return e2e::systemLogIn(root.path()); }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort).arg(path); }

    // The value of an expression about one element, or null when it is not there.
    QJsonValue of(const QString &selector, const QString &property)
    {
        return browser.evaluate(QStringLiteral("(function(){const e=document.querySelector('%1');return e?e.%2:null;})()")
                                    .arg(selector, property));
    }
    QJsonValue waitForText(const QString &selector, const QString &property, const QString &wanted, int timeoutMs = 30000)
    {
        return browser.waitFor(QStringLiteral("(function(){const e=document.querySelector('%1');return e?e.%2:null;})()")
                                   .arg(selector, property),
                               [&](const QJsonValue &v) { return v.toString() == wanted; }, timeoutMs);
    }
    // The browser as a phone's screen, 390 CSS pixels wide.
    void becomePhone()
    {
        ASSERT_TRUE(browser.call("Emulation.setDeviceMetricsOverride",
                                 {{"width", 390}, {"height", 844}, {"deviceScaleFactor", 1}, {"mobile", true}}))
            << browser.error().toStdString();
    }
    // How far the page, or any text in a cell, reaches beyond the width it has, in CSS
    // pixels (0: nothing does).
    double overflowWidth()
    {
        return browser
            .evaluate("Math.max(document.documentElement.scrollWidth - document.documentElement.clientWidth, "
                      "...Array.from(document.querySelectorAll('tbody td, tbody th, dd'), e => e.scrollWidth - e.clientWidth))")
            .toDouble();
    }

    // The page's script has rebuilt it from the JSON this many times.
    void waitForRefreshes(int count)
    {
        const QJsonValue refreshed =
            browser.waitFor("Number(document.body.dataset.refreshed || 0)", [&](const QJsonValue &v) { return isAtLeast(v, count); }, 30000);
        ASSERT_TRUE(isAtLeast(refreshed, count)) << "the page's script did not refresh it";
    }

    TempDir root;
    quint16 udpPort = 0;
    quint16 httpPort = 0;
    QProcess monitor;
    QProcess sim;
    HeadlessChromium browser;
};

TEST_F(WebPageInBrowser, TheFleetRefreshesItselfAndShowsASilencedDeviceFailed)
{
    ASSERT_TRUE(browser.navigate(url("/"))) << browser.error().toStdString();
    // Every device comes up; the page shows it without being reloaded.
    ASSERT_TRUE(browser.evaluate("window.keptAcrossRefreshes = 'yes'").isString());
    for (const QString &mac : {Device1, Device2, Device3, Device4})
        EXPECT_EQ(waitForText("#device-" + mac, "className", "device up").toString(), "device up") << mac.toStdString();
    waitForRefreshes(1);
    EXPECT_EQ(of("#device-" + Device1 + " .label", "textContent").toString(), "Boiler-01<" + Device1 + ">");
    EXPECT_EQ(of("#device-" + Device1 + " .mac", "textContent").toString(), Device1);
    EXPECT_EQ(of("#device-" + Device1 + " .ip", "textContent").toString(), "127.0.1.1");
    EXPECT_EQ(of("#device-" + Device1 + " a", "getAttribute('href')").toString(), "/device/" + Device1);
    EXPECT_EQ(of(".count.known", "textContent").toString(), "4 known");

    // The hostile names are text: no script ran, no element came of them.
    EXPECT_EQ(of("#device-" + Device2 + " .label", "textContent").toString(), HostileLabel2);
    EXPECT_TRUE(of("#device-" + Device4 + " .label", "textContent").toString().startsWith("<img src=x onerror=alert(2)>"));
    EXPECT_EQ(browser.evaluate("document.scripts.length").toInt(), 1) << "only the page's own script";
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('img, svg, iframe').length").toInt(), 0);
    EXPECT_TRUE(browser.dialogs().isEmpty()) << browser.dialogs().join('\n').toStdString();

    // Device 3 falls silent: the open page turns its row to failed by itself.
    sim.write("silent 3\n");
    EXPECT_EQ(waitForText("#device-" + Device3, "className", "device failed", 40000).toString(), "device failed");
    EXPECT_EQ(waitForText(".count.failed", "textContent", "1 failed").toString(), "1 failed");
    EXPECT_EQ(of("#device-" + Device3 + " .state", "textContent").toString(), "failed");
    EXPECT_EQ(of("#device-" + Device1, "className").toString(), "device up");
    EXPECT_EQ(browser.evaluate("window.keptAcrossRefreshes").toString(), "yes") << "updated in place, not reloaded";
    EXPECT_TRUE(browser.evaluate("document.querySelector('#events').textContent.includes('System Connect Failed')").toBool());

    // On a phone every device is a card within the screen's width, hostile names included.
    becomePhone();
    const int refreshes = browser.evaluate("Number(document.body.dataset.refreshed)").toInt();
    waitForRefreshes(refreshes + 1);
    EXPECT_EQ(overflowWidth(), 0) << "nothing wider than its place on the phone's screen";
    EXPECT_EQ(browser.evaluate("getComputedStyle(document.querySelector('#device-" + Device1 + "')).display").toString(), "grid")
        << "a device's row is a card";

    EXPECT_TRUE(browser.problems().isEmpty()) << "nothing refused or failed:\n" << browser.problems().join('\n').toStdString();
    EXPECT_TRUE(browser.dialogs().isEmpty());
}

TEST_F(WebPageInBrowser, TheDevicePageShowsItsPortsCountersMoving)
{
    const QString page = "/device/" + Device1;
    ASSERT_TRUE(browser.navigate(url(page))) << browser.error().toStdString();
    // The simulator's port 1 sends 1000 bytes a second: its counter shows, then grows.
    const QJsonValue first = browser.waitFor(
        "Number(document.querySelector('#port-01 .tx')?.textContent)", [](const QJsonValue &v) { return isAtLeast(v, 1); }, 30000);
    ASSERT_TRUE(isAtLeast(first, 1)) << "port 01's Tx Bytes never showed a count";
    const QJsonValue later = browser.waitFor("Number(document.querySelector('#port-01 .tx').textContent)",
                                             [&](const QJsonValue &v) { return v.toDouble() > first.toDouble(); }, 30000);
    EXPECT_GT(later.toDouble(), first.toDouble()) << "the page refreshes itself";
    const QJsonValue rate = browser.waitFor("Number(document.querySelector('#port-01 .tx-rate').textContent)",
                                            [](const QJsonValue &v) { return v.toDouble() > 0; }, 30000);
    // Bytes a second over the last reports: at most the simulator's 1000 (less while the port was closed).
    EXPECT_GT(rate.toDouble(), 0);
    EXPECT_LE(rate.toDouble(), 1200);
    EXPECT_EQ(of("#port-01 .state", "textContent").toString(), "connected");
    EXPECT_EQ(of("#port-01 .protocol", "textContent").toString(), QStringLiteral("\u2013")) << "not asked for: a dash";
    EXPECT_EQ(of("#title", "textContent").toString(), "Boiler-01<" + Device1 + ">");
    becomePhone();
    EXPECT_EQ(overflowWidth(), 0) << "the port table's cards fit a phone's screen";
    EXPECT_TRUE(browser.problems().isEmpty()) << browser.problems().join('\n').toStdString();
}

TEST_F(WebPageInBrowser, WithScriptsOffBothPagesStillShowTheirData)
{
    ASSERT_TRUE(browser.call("Emulation.setScriptExecutionDisabled", {{"value", true}})) << browser.error().toStdString();
    // The monitor has heard every device and its counters before the pages are asked for.
    ASSERT_TRUE(e2e::waitFor([&] { return fileText("Cfg/DeviceDetail.ini").count("ALIVE=YES") == 4; }, 30000));
    const QString port01 = "PORT_COUNT_TX_01=";
    ASSERT_TRUE(e2e::waitFor([&] { return fileText("Cfg/DeviceDetail.ini").contains(port01.toUtf8()); }, 30000));

    ASSERT_TRUE(browser.navigate(url("/"))) << browser.error().toStdString();
    const QString fleet = browser.outerHtml();
    EXPECT_TRUE(fleet.contains("<tr id=\"device-" + Device1 + "\" class=\"device up\">")) << fleet.toStdString();
    EXPECT_TRUE(fleet.contains("<span id=\"live\" class=\"live\">As of ")) << "the script did not run";
    EXPECT_FALSE(fleet.contains("data-refreshed"));
    EXPECT_TRUE(fleet.contains("&lt;script&gt;alert(1)&lt;/script&gt;")) << fleet.toStdString();
    EXPECT_TRUE(fleet.contains("&lt;img src=x onerror=alert(2)&gt;"));
    EXPECT_FALSE(fleet.contains("<img"));

    ASSERT_TRUE(browser.navigate(url("/device/" + Device1))) << browser.error().toStdString();
    const QString device = browser.outerHtml();
    static const QRegularExpression tx(QStringLiteral("<tr id=\"port-01\" class=\"port-row [a-z]+\">.*?<td class=\"tx\" data-label=\"Tx Bytes\">(\\d+)</td>"));
    const QRegularExpressionMatch m = tx.match(device);
    ASSERT_TRUE(m.hasMatch()) << device.toStdString();
    EXPECT_GT(m.captured(1).toULongLong(), 0u);
    EXPECT_TRUE(browser.dialogs().isEmpty());
}

// Each port's last day on the device page: drawn by the monitor as inline SVG from
// its history, shown by the browser within the page's policy, kept while the page's
// script refreshes the counters.
TEST_F(WebPageInBrowser, TheDevicePageDrawsEachPortsLastDay)
{
    // The monitor has opened its history; a day of traffic goes in beside it.
    const QString file = HistoryReader::fileOf(root.file("Data"));
    ASSERT_TRUE(e2e::waitFor([&] { return QFileInfo::exists(file); }, 30000)) << systemLog().toStdString();
    {
        HistoryStore store(file, 256LL << 20);
        const QDateTime now = QDateTime::currentDateTime();
        ASSERT_TRUE(store.open(now)) << store.error().toStdString();
        ASSERT_TRUE(store.writeSamples(dayOfTraffic(Device1, now.toSecsSinceEpoch(), 4))) << store.error().toStdString();
        store.close();
    }
    ASSERT_TRUE(browser.navigate(url("/device/" + Device1))) << browser.error().toStdString();
    const QString plot = "#port-01 td.history svg.spark";
    EXPECT_EQ(of(plot, "getAttribute('role')").toString(), "img");
    EXPECT_TRUE(of(plot + " title", "textContent").toString().startsWith("Port 01, last day: Tx peak "))
        << of(plot + " title", "textContent").toString().toStdString();
    EXPECT_EQ(of(plot, "getAttribute('aria-label')").toString(), of(plot + " title", "textContent").toString());
    EXPECT_GT(of(plot + " path.tx", "getAttribute('d').length").toInt(), 500) << "a day of steps";
    EXPECT_EQ(of(plot + " path.tx", "getAttribute('d').split('M').length - 1").toInt(), 2) << "the silent hour is a gap";
    EXPECT_GT(of(plot + " path.rx", "getAttribute('d').length").toInt(), 500);
    // Drawn: it takes room on the screen, in the colour of the page's style.
    EXPECT_GT(of(plot, "getBoundingClientRect().width").toDouble(), 100);
    EXPECT_EQ(browser.evaluate("getComputedStyle(document.querySelector('" + plot + " path.tx')).stroke").toString(),
              "rgb(31, 95, 191)");
    const int ports = browser.evaluate("document.querySelectorAll('tr.port-row').length").toInt();
    ASSERT_GE(ports, 1);
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('td.history svg.spark').length").toInt(), ports)
        << "each port the device reports has a day of history";

    // The page's script refreshes the counters and keeps the plots.
    waitForRefreshes(2);
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('td.history svg.spark').length").toInt(), ports);
    EXPECT_EQ(of("#history-note", "textContent").toString().left(31), "Last day: Tx and Rx bytes per s");
    // A minute later (the page's clock moved on) the script takes fresh plots from the page.
    browser.evaluate("(function(){const real = Date.now; Date.now = () => real() + 120000; return 1;})()");
    const QJsonValue taken = browser.waitFor("Number(document.body.dataset.plotsRefreshed || 0)",
                                             [](const QJsonValue &v) { return isAtLeast(v, 1); }, 30000);
    EXPECT_TRUE(isAtLeast(taken, 1)) << "the plots were not taken again";
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('td.history svg.spark').length").toInt(), ports);
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('#history-note').length").toInt(), 1);
    if (const QString shots = qEnvironmentVariable("CORVANEL_WEB_SCREENSHOTS"); !shots.isEmpty()) {
        const std::optional<QJsonObject> shot = browser.call("Page.captureScreenshot", {{"format", "png"}});
        ASSERT_TRUE(shot.has_value());
        QFile out(shots + "/web-device-history-desktop.png");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromBase64((*shot)["data"].toString().toLatin1()));
    }
    becomePhone();
    waitForRefreshes(browser.evaluate("Number(document.body.dataset.refreshed)").toInt() + 1);
    EXPECT_EQ(overflowWidth(), 0) << "the plots fit a phone's cards";
    EXPECT_TRUE(browser.problems().isEmpty()) << "nothing refused by the policy:\n" << browser.problems().join('\n').toStdString();
    EXPECT_TRUE(browser.dialogs().isEmpty());
}
