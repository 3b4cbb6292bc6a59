/*
 * Checks that one notification comes out the same in four forms: environment variables, a JSON
 * object, one journal line and a webhook payload of alerts. portDown builds the shared port-down
 * notification. Each test copies it and changes the event, port, state, name or alerts before
 * rendering. The hostile-name cases pass quotes, shell text, line breaks, backslashes, NUL and
 * invalid UTF-8 through every form. The journal must escape them onto one line, while the JSON and
 * webhook forms must return the name unchanged.
 */
#include "monitor/alarms/NotificationText.h"
#include "monitor/alarms/WebhookPayload.h"

#include "tests/monitor_alarms/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Builds the shared base: port 3 closed at 10:11:12 with a +7200 s offset. It carries one firing
// alert for the same port, time and device, so the webhook form has an alert to list.
Notification portDown()
{
    Notification n;
    n.event = AlarmEvent::PortDown;
    n.device = {"0011223344AA", "Boiler-3", "Plant", "North", "127.0.1.3"};
    n.port = 3;
    n.time = QDateTime(QDate(2007, 5, 9), QTime(10, 11, 12), QTimeZone(7200));
    n.up = false;
    AlertChange a;
    a.kind = AlertChange::Kind::PortDown;
    a.port = 3;
    a.firing = true;
    a.startsAt = n.time;
    a.device = n.device;
    n.alerts << a;
    return n;
}

TEST(NotificationText, EnvironmentJsonAndJournalCarryTheSameFacts)
{
    const Notification n = portDown();
    // The comparison is element by element, so order matters: a new variable must sit where
    // environment() emits it. The port is zero-padded to two digits, and the offset of 7200 s is
    // written as +02:00.
    const QList<QPair<QString, QString>> env = NotificationText::environment(n);
    const QList<QPair<QString, QString>> expected = {
        {"CORVANEL_EVENT", "port-down"}, {"CORVANEL_MAC", "0011223344AA"},        {"CORVANEL_NAME", "Boiler-3"},
        {"CORVANEL_GROUP", "Plant"},     {"CORVANEL_SUBGROUP", "North"},          {"CORVANEL_IP", "127.0.1.3"},
        {"CORVANEL_PORT", "03"},         {"CORVANEL_TIME", "2007-05-09T10:11:12+02:00"}, {"CORVANEL_STATE", "down"}};
    EXPECT_EQ(env, expected);
    // Every emitted name must also be listed by environmentNames(), so the two cannot drift apart.
    for (const auto &[name, value] : env)
        EXPECT_TRUE(NotificationText::environmentNames().contains(name)) << name.toStdString();

    // QJsonObject keeps its keys sorted, so the compact text is alphabetical whatever the
    // insertion order. Here the port is the number 3, not the padded text.
    EXPECT_EQ(QJsonDocument(NotificationText::json(n)).toJson(QJsonDocument::Compact),
              R"({"event":"port-down","group":"Plant","ip":"127.0.1.3","mac":"0011223344AA","name":"Boiler-3",)"
              R"("port":3,"state":"down","subgroup":"North","time":"2007-05-09T10:11:12+02:00"})");
    // Only the name is quoted in the journal line; mac and port are written bare.
    EXPECT_EQ(NotificationText::journalLine(n), R"(corvanel alarm port-down mac=0011223344AA name="Boiler-3" port=03)");
}

TEST(NotificationText, RecoveriesRemindersAndFlappingSayTheirExtras)
{
    Notification n = portDown();
    // Port 0 stands for a device-level event, so the port disappears from both the JSON and the
    // journal line.
    n.port = 0;
    n.event = AlarmEvent::DeviceUp;
    n.up = true;
    n.downSeconds = 42;
    // downSeconds is optional; when set, it follows the name as down_seconds.
    EXPECT_EQ(NotificationText::journalLine(n), R"(corvanel alarm device-up mac=0011223344AA name="Boiler-3" down_seconds=42)");
    // The down-seconds variable is expected as the last entry of the environment.
    EXPECT_EQ(NotificationText::environment(n).last(), (QPair<QString, QString>{"CORVANEL_DOWN_SECONDS", "42"}));
    EXPECT_EQ(NotificationText::json(n).value("down_seconds").toInt(), 42);
    EXPECT_FALSE(NotificationText::json(n).contains("port"));

    n.event = AlarmEvent::FlappingEnd;
    // With no downSeconds, the flapping-end line gives the current state instead of a duration.
    n.downSeconds.reset();
    EXPECT_EQ(NotificationText::journalLine(n), R"(corvanel alarm flapping-end mac=0011223344AA name="Boiler-3" state=up)");
    n.event = AlarmEvent::Reminder;
    n.up = false;
    n.downSeconds = 600;
    EXPECT_EQ(NotificationText::journalLine(n), R"(corvanel alarm reminder mac=0011223344AA name="Boiler-3" down_seconds=600)");
}

// One hostile-name case. name labels the case in test output through PrintTo, text is the device
// name fed in, and journal is the exact text expected between the quotes of name="...".
struct HostileName {
    const char *name;
    QString text;
    const char *journal; // what name="..." holds
};

void PrintTo(const HostileName &c, std::ostream *os) { *os << c.name; }

class HostileNames : public ::testing::TestWithParam<HostileName> {};

TEST_P(HostileNames, StayDataAndOneLine)
{
    Notification n = portDown();
    // The name is set on the alert's device too, because the webhook labels are read from the
    // alert further down.
    n.device.name = GetParam().text;
    n.alerts[0].device.name = GetParam().text;
    const QString line = NotificationText::journalLine(n);
    EXPECT_EQ(line, QStringLiteral(R"(corvanel alarm port-down mac=0011223344AA name="%1" port=03)").arg(QString::fromUtf8(GetParam().journal)));
    // The escaped line must hold no raw CR or LF, so one notification can never split into two
    // journal lines.
    EXPECT_FALSE(line.contains('\n'));
    EXPECT_FALSE(line.contains('\r'));
    // The JSON and the webhook payload give the name back exactly.
    EXPECT_EQ(QJsonDocument::fromJson(QJsonDocument(NotificationText::json(n)).toJson()).object().value("name").toString(),
              n.device.name);
    // A round trip through serialised JSON shows that the name survives encoding and parsing
    // exactly, NUL included.
    const QJsonObject payload = QJsonDocument::fromJson(QJsonDocument(WebhookPayload::build(n)).toJson()).object();
    EXPECT_EQ(payload.value("alerts").toArray().at(0).toObject().value("labels").toObject().value("name").toString(),
              n.device.name);
    // The environment too, but for a NUL character, which no environment can hold.
    QString envName;
    for (const auto &[key, value] : NotificationText::environment(n))
        if (key == "CORVANEL_NAME")
            envName = value;
    // In the environment, each NUL is expected to become U+FFFD and every other character to stay
    // as it was.
    EXPECT_EQ(envName, QString(n.device.name).replace(QChar(0), QChar::ReplacementCharacter));
}

// Quotes and backslashes gain a backslash, CR and LF become \r and \n, and NUL becomes \x00. Shell
// substitution text passes through unchanged, as it is only data inside the quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileNames,
    ::testing::Values(HostileName{"Quotes", R"(Boiler "3" 'x')", R"(Boiler \"3\" 'x')"},
                      HostileName{"CommandSubstitution", "$(touch /tmp/x) `id` ${HOME}", "$(touch /tmp/x) `id` ${HOME}"},
                      HostileName{"LineBreaks", "Boiler\r\nfake line\n", R"(Boiler\r\nfake line\n)"},
                      HostileName{"Backslashes", R"(C:\new\"x)", R"(C:\\new\\\"x)"},
                      HostileName{"Nul", QString::fromUtf8("A\0B", 3), R"(A\x00B)"},
                      HostileName{"ReplacementOfInvalidUtf8", QString::fromUtf8("Kiln\xFF\xFE-\xEC\xB0\xBD\xEA\xB3\xA0"),
                                  "Kiln\xEF\xBF\xBD\xEF\xBF\xBD-\xEC\xB0\xBD\xEA\xB3\xA0"}),
    [](const ::testing::TestParamInfo<HostileName> &info) { return std::string(info.param.name); });

// Checks the payload against the version 4 alert-webhook layout: first the group-level fields,
// then the single alert.
TEST(WebhookPayload, HasTheShapeOfAVersion4AlertWebhook)
{
    const QJsonObject p = WebhookPayload::build(portDown());
    EXPECT_EQ(p.value("version").toString(), "4");
    EXPECT_EQ(p.value("status").toString(), "firing");
    EXPECT_EQ(p.value("receiver").toString(), "corvanel");
    EXPECT_EQ(p.value("truncatedAlerts").toInt(-1), 0);
    EXPECT_TRUE(p.value("externalURL").isString());
    // The group key and group labels are built from alertname, mac and port only; name, group and
    // address stay out of them.
    EXPECT_EQ(p.value("groupKey").toString(), R"({}:{alertname="CorvanelPortDown", mac="0011223344AA", port="03"})");
    EXPECT_EQ(p.value("groupLabels").toObject(),
              (QJsonObject{{"alertname", "CorvanelPortDown"}, {"mac", "0011223344AA"}, {"port", "03"}}));
    const QJsonArray alerts = p.value("alerts").toArray();
    ASSERT_EQ(alerts.size(), 1);
    const QJsonObject a = alerts.at(0).toObject();
    EXPECT_EQ(a.value("status").toString(), "firing");
    // A port-down alert has severity warning, and the device's name, group, subgroup and address
    // are labels as well.
    EXPECT_EQ(a.value("labels").toObject(),
              (QJsonObject{{"alertname", "CorvanelPortDown"},
                           {"severity", "warning"},
                           {"mac", "0011223344AA"},
                           {"port", "03"},
                           {"name", "Boiler-3"},
                           {"group", "Plant"},
                           {"subgroup", "North"},
                           {"ip", "127.0.1.3"}}));
    EXPECT_EQ(a.value("annotations").toObject().value("summary").toString(), "Port 03 of Boiler-3 (0011223344AA) is closed");
    // startsAt is in UTC with milliseconds: 10:11:12 at +02:00 becomes 08:11:12.000Z.
    EXPECT_EQ(a.value("startsAt").toString(), "2007-05-09T08:11:12.000Z");
    // A firing alert has no end yet, which the payload writes as the zero time.
    EXPECT_EQ(a.value("endsAt").toString(), "0001-01-01T00:00:00Z");
    EXPECT_EQ(a.value("fingerprint").toString().size(), 16);
    // With only one alert, commonLabels equal that alert's labels.
    EXPECT_EQ(p.value("commonLabels").toObject(), a.value("labels").toObject());
}

TEST(WebhookPayload, AResolvedAlertMatchesTheOneThatFiredAndAMixIsFiring)
{
    // A resolved alert must match the one that fired, so a receiver can pair the two.
    Notification down = portDown();
    Notification up = down;
    up.event = AlarmEvent::PortUp;
    up.up = true;
    up.alerts[0].firing = false;
    // Ends 42 s after the start: 08:11:12Z plus 42 s gives the 08:11:54.000Z checked below.
    up.alerts[0].endsAt = up.time.addSecs(42);
    const QJsonObject fired = WebhookPayload::build(down).value("alerts").toArray().at(0).toObject();
    const QJsonObject resolved = WebhookPayload::build(up).value("alerts").toArray().at(0).toObject();
    EXPECT_EQ(WebhookPayload::build(up).value("status").toString(), "resolved");
    EXPECT_EQ(resolved.value("status").toString(), "resolved");
    EXPECT_EQ(resolved.value("endsAt").toString(), "2007-05-09T08:11:54.000Z");
    // The fingerprint and labels equal the firing alert's; only status and endsAt differ.
    EXPECT_EQ(resolved.value("fingerprint"), fired.value("fingerprint"));
    EXPECT_EQ(resolved.value("labels"), fired.value("labels"));

    // A device failure closing a port's alert: firing overall, labels in common only where they agree.
    Notification both = down;
    both.event = AlarmEvent::DeviceDown;
    both.port = 0;
    AlertChange device = down.alerts[0];
    device.kind = AlertChange::Kind::DeviceDown;
    device.port = 0;
    // A firing device alert next to a resolved port alert: one firing alert is enough to make the
    // whole payload firing.
    both.alerts = {device, up.alerts[0]};
    const QJsonObject p = WebhookPayload::build(both);
    EXPECT_EQ(p.value("status").toString(), "firing");
    EXPECT_EQ(p.value("alerts").toArray().size(), 2);
    // commonLabels keep only the labels equal in all alerts. alertname differs between the device
    // and port alerts, while mac is shared.
    EXPECT_FALSE(p.value("commonLabels").toObject().contains("alertname"));
    EXPECT_EQ(p.value("commonLabels").toObject().value("mac").toString(), "0011223344AA");
    // A device-down alert is critical, unlike the port's warning.
    EXPECT_EQ(p.value("alerts").toArray().at(0).toObject().value("labels").toObject().value("severity").toString(), "critical");
}

} // namespace
