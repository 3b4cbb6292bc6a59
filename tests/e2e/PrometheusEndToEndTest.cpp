#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/InstalledProgram.h"
#include "tests/support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

// Three headless monitors on loopback, each with its own simulated fleet, scraped
// by a real Prometheus server with the shipped alert rules: every device comes up
// in Prometheus, a silenced device's down alert fires and resolves when it
// restarts, a wrapping 32-bit counter shows no reset while a real restart does.
namespace {

constexpr quint64 Wrap = quint64(1) << 32;
// The north fleet's byte counters start this far below 2^32 and move 3000 bytes a
// second: they wrap about ten seconds after the fleet starts, while Prometheus watches.
constexpr quint32 NearTheTop = quint32(Wrap - 30000);

struct Site {
    const char *name;
    int devices;
    QStringList simOptions;
};

struct Monitor {
    QString site;
    int devices = 0;
    std::unique_ptr<TempDir> root;
    std::unique_ptr<QProcess> process;
    quint16 udpPort = 0;
    QString httpEndpoint; // 127.0.0.1:PORT
    std::unique_ptr<QProcess> sim;
};

} // namespace

class PrometheusEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        prometheus = installedProgram("prometheus", &why);
        if (prometheus.isEmpty())
            GTEST_SKIP() << why.toStdString();
        network.setProxy(QNetworkProxy::NoProxy); // loopback only, whatever the environment says

        const Site sites[] = {
            {"north", 4, {"--counter-start", QString::number(NearTheTop), "--counter-rate", "3000"}},
            {"south", 3, {}},
            {"east", 2, {}},
        };
        for (const Site &site : sites) {
            Monitor m;
            m.site = site.name;
            m.devices = site.devices;
            startMonitor(m);
            if (HasFatalFailure())
                return;
            monitors.push_back(std::move(m));
        }
        startPrometheus();
        if (HasFatalFailure())
            return;
        // Prometheus watches the monitors before their devices speak, so it sees the wrap happen.
        ASSERT_TRUE(waitForValue("count(up{job=\"corvanel\"} == 1)", 3, 30000)) << prometheusLog();
        for (size_t i = 0; i < monitors.size(); ++i)
            startSimulator(monitors[i], sites[i]);
    }

    void TearDown() override
    {
        for (Monitor &m : monitors) {
            if (m.sim && m.sim->state() != QProcess::NotRunning) {
                m.sim->write("quit\n");
                if (!m.sim->waitForFinished(3000))
                    e2e::terminate(*m.sim);
            }
            if (m.process)
                e2e::terminate(*m.process);
        }
        if (server.state() != QProcess::NotRunning)
            e2e::terminate(server, 20000);
    }

    // A monitor on a free UDP port (taken again when another program was quicker)
    // and any free HTTP port, which it prints.
    void startMonitor(Monitor &m)
    {
        for (int attempt = 0; attempt < e2e::MonitorPortAttempts; ++attempt) {
            m.root = std::make_unique<TempDir>();
            m.udpPort = e2e::candidateMonitorPort();
            m.root->write("Cfg/Config.ini",
                          QStringLiteral("[Config]\r\nserver_port=%1\r\nAlive_time=2\r\n").arg(m.udpPort).toUtf8());
            m.process = std::make_unique<QProcess>();
            m.process->setProgram(e2e::program("corvanel"));
            m.process->setArguments({"--headless", "--root", m.root->path(), "--http", "127.0.0.1:0"});
            m.process->start();
            ASSERT_TRUE(m.process->waitForStarted());
            QByteArray err;
            static const QRegularExpression announced(QStringLiteral("HTTP on http://(127\\.0\\.0\\.1:\\d+)/"));
            e2e::waitFor([&] {
                err += m.process->readAllStandardError();
                return announced.match(QString::fromUtf8(err)).hasMatch() || m.process->state() == QProcess::NotRunning;
            });
            const QRegularExpressionMatch match = announced.match(QString::fromUtf8(err));
            if (match.hasMatch() && e2e::waitFor([&] { return systemLog(m).contains("UDP Server Port <"); }, 5000)) {
                m.httpEndpoint = match.captured(1);
                return;
            }
            e2e::terminate(*m.process);
        }
        FAIL() << "the monitor of " << m.site.toStdString() << " did not start";
    }

    void startSimulator(Monitor &m, const Site &site)
    {
        m.sim = std::make_unique<QProcess>();
        m.sim->setProgram(e2e::program("calderbeam-sim"));
        m.sim->setArguments(QStringList{"--devices", QString::number(m.devices), "--monitor",
                                        QStringLiteral("127.0.0.1:%1").arg(m.udpPort), "--report-interval", "500",
                                        "--info-interval", "0", "--reboot-seconds", "1", "--tool-port", "0"}
                            + site.simOptions);
        m.sim->start();
        ASSERT_TRUE(m.sim->waitForStarted());
    }

    // The shipped rules with their waits ("for: 5m") cut to seconds, so the test
    // sees in seconds what an operator sees in minutes.
    void startPrometheus()
    {
        QByteArray rules = e2e::readFile(QStringLiteral(TEST_SOURCE_DIR "/packaging/prometheus/corvanel-alerts.yml"));
        ASSERT_FALSE(rules.isEmpty());
        QString text = QString::fromUtf8(rules);
        text.replace(QRegularExpression(QStringLiteral("for: \\d+m")), QStringLiteral("for: 2s"));
        work.write("corvanel-alerts.yml", text.toUtf8());
        QByteArray config = "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1s\n"
                            "rule_files:\n  - corvanel-alerts.yml\n"
                            "scrape_configs:\n  - job_name: corvanel\n    static_configs:\n";
        for (const Monitor &m : monitors)
            config += "      - targets: [\"" + m.httpEndpoint.toUtf8() + "\"]\n        labels:\n          site: " + m.site.toUtf8() + "\n";
        work.write("prometheus.yml", config);
        server.setProgram(prometheus);
        server.setArguments({"--config.file=" + work.file("prometheus.yml"), "--storage.tsdb.path=" + work.file("data"),
                             "--web.listen-address=127.0.0.1:0"});
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start();
        ASSERT_TRUE(server.waitForStarted());
        static const QRegularExpression listening(QStringLiteral("msg=\"Listening on\" address=(127\\.0\\.0\\.1:\\d+)"));
        ASSERT_TRUE(e2e::waitFor([&] {
            log += server.readAll();
            return listening.match(QString::fromUtf8(log)).hasMatch() || server.state() == QProcess::NotRunning;
        }, 30000));
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(log));
        ASSERT_TRUE(match.hasMatch()) << log.toStdString();
        api = QStringLiteral("http://%1/api/v1/").arg(match.captured(1));
    }

    QJsonValue get(const QString &path, const QList<QPair<QString, QString>> &query = {})
    {
        QUrl url(api + path);
        QUrlQuery q;
        for (const auto &[name, value] : query)
            q.addQueryItem(name, QString::fromUtf8(QUrl::toPercentEncoding(value)));
        url.setQuery(q);
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
            return {};
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    static std::string text(const QJsonValue &value)
    {
        return (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject())).toJson().toStdString();
    }

    // The samples of an instant query.
    const QJsonArray query(const QString &promql) { return get("query", {{"query", promql}})["data"]["result"].toArray(); }

    // The value of a query that gives one sample; NaN when it gives none.
    double value(const QString &promql)
    {
        const QJsonArray result = query(promql);
        return result.size() == 1 ? result[0]["value"][1].toString().toDouble() : qQNaN();
    }

    bool waitForValue(const QString &promql, double expected, int timeoutMs)
    {
        return e2e::waitFor([&] { return value(promql) == expected; }, timeoutMs);
    }

    QJsonArray deviceDownAlerts(const QString &site, const QString &mac)
    {
        QJsonArray out;
        for (const QJsonValue &alert : get("alerts")["data"]["alerts"].toArray())
            if (alert["labels"]["alertname"] == "CorvanelDeviceDown" && alert["labels"]["site"] == site
                && alert["labels"]["mac"] == mac)
                out.append(alert);
        return out;
    }

    QByteArray systemLog(const Monitor &m) const
    {
        const QDate today = QDate::currentDate();
        return m.root->read("Log/" + today.toString("yyyyMM") + "/" + today.toString("dd") + ".log");
    }
    std::string prometheusLog()
    {
        log += server.readAll();
        return log.right(3000).toStdString();
    }

    QString prometheus;
    QString api;
    QNetworkAccessManager network;
    TempDir work;
    QProcess server;
    QByteArray log;
    std::vector<Monitor> monitors;
};

TEST_F(PrometheusEndToEnd, DevicesComeUpASilencedOneAlertsAndResolvesAndAWrapIsNoReset)
{
    // Every device of the three fleets up, as Prometheus sees it.
    ASSERT_TRUE(waitForValue("count(corvanel_device_up{job=\"corvanel\"} == 1)", 4 + 3 + 2, 40000))
        << text(query("corvanel_device_up")) << prometheusLog();
    for (const char *site : {"north", "south", "east"})
        EXPECT_EQ(value(QStringLiteral("count(corvanel_device_info{site=\"%1\"})").arg(site)),
                  QString(site) == "north" ? 4 : QString(site) == "south" ? 3 : 2);
    // It read the OpenMetrics page: the families carry their OpenMetrics names and types.
    const QJsonValue metadata = get("metadata")["data"];
    EXPECT_EQ(metadata["corvanel_port_transmit_bytes"][0]["type"].toString(), "counter");
    EXPECT_EQ(metadata["corvanel_port_transmit_bytes"][0]["unit"].toString(), "bytes");
    EXPECT_EQ(metadata["corvanel_device"][0]["type"].toString(), "info");

    // Device 2 of the south fleet falls silent: the monitor fails it, the alert fires
    // and names it through corvanel_device_info.
    Monitor &south = monitors[1];
    const QString mac = "02CB00000002";
    const QString name = query(QStringLiteral("corvanel_device_info{site=\"south\",mac=\"%1\"}").arg(mac))[0]["metric"]["name"].toString();
    ASSERT_FALSE(name.isEmpty());
    south.sim->write("silent 2\n");
    ASSERT_TRUE(e2e::waitFor([&] {
        const QJsonArray alerts = deviceDownAlerts("south", mac);
        return alerts.size() == 1 && alerts[0]["state"] == "firing";
    }, 60000)) << text(get("alerts"));
    const QJsonValue alert = deviceDownAlerts("south", mac)[0];
    EXPECT_EQ(alert["labels"]["name"].toString(), name);
    EXPECT_EQ(alert["labels"]["ip"].toString(), "127.0.1.2");
    EXPECT_EQ(alert["annotations"]["summary"].toString(), QStringLiteral("Device %1 (%2) is down").arg(name, mac));
    EXPECT_TRUE(alert["annotations"]["description"].toString().contains("of site south"));
    // No other device is said to be down.
    int deviceAlerts = 0;
    for (const QJsonValue &a : get("alerts")["data"]["alerts"].toArray())
        deviceAlerts += a["labels"]["alertname"] == "CorvanelDeviceDown" ? 1 : 0;
    EXPECT_EQ(deviceAlerts, 1);
    EXPECT_EQ(value(QStringLiteral("corvanel_device_failures_total{site=\"south\",mac=\"%1\"}").arg(mac)), 1);

    // It restarts: a start packet, its information, up again; the alert resolves.
    south.sim->write("restart 2\n");
    ASSERT_TRUE(e2e::waitFor([&] { return deviceDownAlerts("south", mac).isEmpty(); }, 40000))
        << text(get("alerts"));
    EXPECT_TRUE(waitForValue(QStringLiteral("corvanel_device_up{site=\"south\",mac=\"%1\"}").arg(mac), 1, 10000));
    EXPECT_TRUE(waitForValue(QStringLiteral("corvanel_device_starts_total{site=\"south\",mac=\"%1\"}").arg(mac), 2, 10000));
    // The restart began its counters again: a genuine reset, which Prometheus counts.
    EXPECT_TRUE(e2e::waitFor([&] {
        return value(QStringLiteral("sum(resets(corvanel_port_transmit_bytes_total{site=\"south\",mac=\"%1\"}[10m]))").arg(mac)) >= 1;
    }, 20000));

    // The north fleet's counters passed 2^32 on the devices (their own values, as
    // the statistics window shows them, wrapped) and in Prometheus they went on
    // growing, with no reset.
    ASSERT_TRUE(e2e::waitFor([&] {
        // The byte counters start at NearTheTop and only grow until they wrap.
        static const QRegularExpression tx(QStringLiteral("PORT_COUNT_TX_\\d\\d=(\\d+)"));
        const QString detail = QString::fromLatin1(monitors[0].root->read("Cfg/DeviceDetail.ini"));
        for (const QRegularExpressionMatch &m : tx.globalMatch(detail))
            if (m.captured(1).toULongLong() < NearTheTop)
                return true;
        return false;
    }, 60000)) << "no device's own counter has wrapped";
    const double wrapped = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    ASSERT_TRUE(e2e::waitFor([&] {
        return value("min(timestamp(corvanel_device_up{site=\"north\"}))") > wrapped + 1.5;
    }, 20000)) << "Prometheus has not scraped the north monitor since";
    EXPECT_EQ(value("sum(resets(corvanel_port_transmit_bytes_total{site=\"north\"}[10m]))"), 0);
    EXPECT_EQ(value("sum(resets(corvanel_port_receive_bytes_total{site=\"north\"}[10m]))"), 0);
    EXPECT_GT(value("max(corvanel_port_transmit_bytes_total{site=\"north\"})"), double(Wrap))
        << text(query("corvanel_port_transmit_bytes_total{site=\"north\"}"));
    EXPECT_EQ(value("sum(corvanel_device_starts_total{site=\"north\"})"), 4) << "no device of the north fleet restarted";
}
