/*
 * Covers HttpSettings, read from the [Http] section of Config.ini and from listen text, and
 * HttpService, which serves /metrics and the status page through the OpsTest fixture. A bad
 * setting keeps its default and records a message in problem. The shipped template must read back
 * as defaults and hold exactly the keys the reader uses. The service tests check the answers and
 * the outcome written to the system log.
 */
#include "tests/monitor_ops/OpsFixture.h"

#include <QFile>
#include <QTcpServer>

#include <functional>

TEST(HttpSettings, TheHttpSectionOfConfigIni)
{
    struct Case {
        const char *name;
        QByteArray ini;
        bool enabled;
        QString address;
        quint16 port;
        // A message naming the field, the value given and the reason, empty when nothing is wrong.
        QString problem;
    };
    const Case cases[] = {
        {"no file or section: the defaults", "", true, "127.0.0.1", 9418, ""},
        {"all three", "[Http]\r\nenabled=1\r\naddress=127.0.0.5\r\nport=9500\r\n", true, "127.0.0.5", 9500, ""},
        {"disabled", "[http]\r\nENABLED=0\r\n", false, "127.0.0.1", 9418, ""},
        {"every address, as the operator chooses", "[Http]\r\naddress=0.0.0.0\r\n", true, "0.0.0.0", 9418, ""},
        {"IPv6 loopback", "[Http]\r\naddress=::1\r\n", true, "::1", 9418, ""},
        {"localhost", "[Http]\r\naddress=localhost\r\n", true, "127.0.0.1", 9418, ""},
        {"a host name is not looked up", "[Http]\r\naddress=monitor.example\r\n", true, "127.0.0.1", 9418,
         "Address <monitor.example> <not an IP address>"},
        {"port 0", "[Http]\r\nport=0\r\n", true, "127.0.0.1", 9418, "Port <0> <not a port number from 1 to 65535>"},
        {"port too large", "[Http]\r\nport=70000\r\n", true, "127.0.0.1", 9418,
         "Port <70000> <not a port number from 1 to 65535>"},
        {"port with letters", "[Http]\r\nport=94a\r\n", true, "127.0.0.1", 9418, "Port <94a> <not a port number from 1 to 65535>"},
        {"empty port", "[Http]\r\nport=\r\n", true, "127.0.0.1", 9418, "Port <> <not a port number from 1 to 65535>"},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh folder, so the first case has no file at all.
        TempDir dir;
        if (!c.ini.isEmpty())
            dir.write("Config.ini", c.ini);
        const HttpSettings s = HttpSettings::fromConfig(dir.file("Config.ini"));
        EXPECT_EQ(s.enabled, c.enabled) << c.name;
        EXPECT_EQ(s.address, QHostAddress(c.address)) << c.name;
        EXPECT_EQ(s.port, c.port) << c.name;
        EXPECT_EQ(s.problem, c.problem) << c.name;
    }
}

TEST(HttpSettings, TheListenOption)
{
    struct Case {
        const char *text;
        bool valid;
        QString address;
        quint16 port;
    };
    // IPv6 addresses go in brackets. Both parts are required, port 0 is allowed here, and ports
    // over 65535, negative ports and host names are rejected.
    const Case cases[] = {
        {"127.0.0.1:9418", true, "127.0.0.1", 9418},
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"[::1]:9418", true, "::1", 9418},
        {"localhost:80", true, "127.0.0.1", 80},
        {"0.0.0.0:9418", true, "0.0.0.0", 9418},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {":9418", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"monitor.example:9418", false, "", 0},
    };
    for (const Case &c : cases) {
        QString error;
        const std::optional<HttpSettings> s = HttpSettings::fromListenText(c.text, &error);
        EXPECT_EQ(s.has_value(), c.valid) << c.text;
        if (s) {
            EXPECT_EQ(s->address, QHostAddress(c.address)) << c.text;
            EXPECT_EQ(s->port, c.port) << c.text;
            EXPECT_TRUE(s->problem.isEmpty());
        } else {
            // On failure the message names the expected ADDRESS:PORT form.
            EXPECT_TRUE(error.contains("ADDRESS:PORT")) << c.text;
        }
    }
    // IPv6 addresses are bracketed on output so the port stays separable.
    EXPECT_EQ(HttpSettings::endpointText(QHostAddress("::1"), 5), "[::1]:5");
}

using HttpServiceTest = OpsTest;

TEST_F(HttpServiceTest, ServesTheMetricsInTheFormatAskedFor)
{
    startAndReport("0011223344AA", "Boiler-3");
    // With no Accept header the answer is text 0.0.4, with no # EOF and a Content-Length equal to
    // the body's bytes.
    const HttpReply text = http(get("/metrics"));
    EXPECT_EQ(text.status, 200);
    EXPECT_EQ(text.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    // The newlines on both sides make sure the sample is a whole line.
    EXPECT_TRUE(text.body.contains("\ncorvanel_device_up{mac=\"0011223344AA\"} 1\n"));
    EXPECT_FALSE(text.body.contains("# EOF"));
    EXPECT_EQ(text.header("Content-Length"), QByteArray::number(text.body.size()));

    // OpenMetrics has the implicit q=1 and text/plain q=0.5, so OpenMetrics wins.
    const HttpReply open = http(get("/metrics", "Accept: application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5\r\n"));
    EXPECT_EQ(open.status, 200);
    EXPECT_EQ(open.header("Content-Type"), "application/openmetrics-text; version=1.0.0; charset=utf-8");
    EXPECT_TRUE(open.body.endsWith("# EOF\n"));

    const HttpReply head = http(get("/metrics?scrape=1", {}, "HEAD"));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    // The query string still matches /metrics, and HEAD reports the full length a GET would send,
    // though no body arrives.
    EXPECT_GT(head.header("Content-Length").toInt(), 1000);
}

TEST_F(HttpServiceTest, TheStatusPageLinksTheMetrics)
{
    const HttpReply reply = http(get("/"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(reply.header("Content-Security-Policy").startsWith("default-src 'none';"));
    EXPECT_TRUE(reply.body.contains("<a href=\"/metrics\">"));
    // The version macro is a string literal joined to "Corvanel " at compile time.
    EXPECT_TRUE(reply.body.contains("Corvanel " CORVANEL_VERSION_TEXT));
}

TEST_F(HttpServiceTest, OpensAsConfigIniSaysAndLogsTheOutcome)
{
    // A port another program holds: logged with its reason, the monitor goes on.
    QTcpServer holder;
    // This port stays held so that one case finds it in use.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    struct Case {
        const char *name;
        QByteArray ini;
        bool opens;
        QString logLine;
    };
    const QString held = QString::number(holder.serverPort());
    const Case cases[] = {
        {"disabled", "[Http]\r\nenabled=0\r\n", false, "HTTP Server disabled."},
        {"a port that is none", "[Http]\r\nport=70000\r\n", false,
         "HTTP Server open failed. Port <70000> <not a port number from 1 to 65535>"},
        {"an address that is none", "[Http]\r\naddress=10.0.0.300\r\n", false,
         "HTTP Server open failed. Address <10.0.0.300> <not an IP address>"},
        {"a port in use", "[Http]\r\nport=" + held.toUtf8() + "\r\n", false,
         "HTTP Server open failed. <127.0.0.1:" + held + "> <"},
        {"an address this machine does not have", "[Http]\r\naddress=192.0.2.1\r\n", false,
         "HTTP Server open failed. <192.0.2.1:9418> <"},
    };
    for (const Case &c : cases) {
        // The config is rewritten before each HttpService is built, so its start() reads that
        // case's file.
        root.write("Cfg/Config.ini", c.ini);
        HttpService other(*engine);
        EXPECT_EQ(other.start(), c.opens) << c.name;
        EXPECT_FALSE(other.isOpen()) << c.name;
        EXPECT_TRUE(systemLog().contains(c.logLine)) << c.name << "\n" << systemLog().right(400).toStdString();
    }
    // The fixture's own service did open, and it logged its URL with the chosen port.
    EXPECT_TRUE(systemLog().contains(QStringLiteral("HTTP Server <http://127.0.0.1:%1/>").arg(service->endpoint().port())));
    // The datagram path goes on.
    startAndReport("0011223344AA", "Boiler-3");
    // A failed HTTP start leaves the datagram path working.
    EXPECT_EQ(engine->deviceState("0011223344AA").up, true);
}

// The commented Config.ini the package gives the service's root folder holds section
// [Http] at its defaults; each key there is one the endpoint reads.
TEST(HttpSettings, TheServiceConfigTemplateHoldsTheDefaultsAndEveryKeyIsRead)
{
    // TEST_SOURCE_DIR points at the source tree; the template must have CRLF line ends and an
    // [Http] section.
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/packaging/Config.ini.example"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    ASSERT_TRUE(text.contains("\r\n[Http]\r\n"));
    TempDir dir;
    dir.write("Config.ini", text);
    const HttpSettings fromTemplate = HttpSettings::fromConfig(dir.file("Config.ini"));
    const HttpSettings defaults;
    EXPECT_EQ(fromTemplate.enabled, defaults.enabled);
    EXPECT_EQ(fromTemplate.address, defaults.address);
    EXPECT_EQ(fromTemplate.port, defaults.port);
    EXPECT_TRUE(fromTemplate.problem.isEmpty());

    struct Case {
        QByteArray line;
        QByteArray edited;
        std::function<bool(const HttpSettings &)> read;
    };
    // Each case pairs a template line with an edited value and a check that the edit was read.
    const Case cases[] = {
        {"enabled=1", "enabled=0", [](const HttpSettings &s) { return !s.enabled; }},
        {"address=127.0.0.1", "address=0.0.0.0", [](const HttpSettings &s) { return s.address == QHostAddress("0.0.0.0"); }},
        {"port=9418", "port=9500", [](const HttpSettings &s) { return s.port == 9500; }},
    };
    // The text runs from [Http] to the end of the file. Every line that is not a comment or a
    // section header but holds '=' counts as a key.
    const QByteArray section = text.mid(text.indexOf("\r\n[Http]\r\n"));
    int keys = 0;
    for (const QByteArray &line : section.split('\n'))
        keys += !line.startsWith(';') && !line.startsWith('[') && line.contains('=') ? 1 : 0;
    // The key count must equal the number of cases, so a key added to the template without a case
    // fails here.
    EXPECT_EQ(keys, int(std::size(cases)));
    for (const Case &c : cases) {
        QByteArray edited = text;
        // Anchoring on CRLF on both sides matches only a whole live line, and ASSERT_NE proves the
        // line was there.
        edited.replace("\r\n" + c.line + "\r\n", "\r\n" + c.edited + "\r\n");
        ASSERT_NE(edited, text) << c.line.toStdString();
        dir.write("Config.ini", edited);
        EXPECT_TRUE(c.read(HttpSettings::fromConfig(dir.file("Config.ini")))) << c.line.toStdString();
    }
}
