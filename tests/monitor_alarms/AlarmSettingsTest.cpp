#include "monitor/alarms/AlarmSettings.h"

#include "common/IniFile.h"

#include <gtest/gtest.h>

namespace {

IniFile iniWith(const QString &text)
{
    IniFile ini;
    ini.setText(text);
    return ini;
}

TEST(AlarmSettings, AMissingSectionGivesTheDefaultsWithoutComplaint)
{
    QStringList problems;
    const AlarmSettings s = AlarmSettings::read(iniWith("[Config]\r\nserver_port=4000\r\n"), &problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_TRUE(s.command.isEmpty());
    EXPECT_EQ(s.commandTimeoutSeconds, 10);
    EXPECT_EQ(s.commandParallel, 2);
    EXPECT_TRUE(s.webhook.isEmpty());
    EXPECT_EQ(s.webhookRetryMinutes, 60);
    EXPECT_EQ(s.downDelaySeconds, 0);
    EXPECT_EQ(s.repeatMinutes, 0);
    EXPECT_EQ(s.flapMinutes, 15);
    EXPECT_EQ(s.flapHighPercent, 30);
    EXPECT_EQ(s.flapLowPercent, 15);
}

TEST(AlarmSettings, ValidValuesAreTaken)
{
    QStringList problems;
    const AlarmSettings s = AlarmSettings::read(iniWith("[alarm]\r\n"
                                                        "COMMAND='/opt/on call/page' --site \"North 2\"\r\n"
                                                        "command_timeout=30\r\ncommand_parallel=4\r\n"
                                                        "webhook=https://user:secret@hooks.example:8443/T0/abc?k=1\r\n"
                                                        "webhook_retry_minutes=0\r\ndown_delay_seconds=45\r\n"
                                                        "repeat_minutes=30\r\nflap_minutes=5\r\n"
                                                        "flap_high_percent=50\r\nflap_low_percent=20\r\n"),
                                                &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(s.command, (QStringList{"/opt/on call/page", "--site", "North 2"}));
    EXPECT_EQ(s.commandTimeoutSeconds, 30);
    EXPECT_EQ(s.commandParallel, 4);
    EXPECT_EQ(s.webhook.host(), "hooks.example");
    EXPECT_EQ(s.webhookRetryMinutes, 0);
    EXPECT_EQ(s.downDelaySeconds, 45);
    EXPECT_EQ(s.repeatMinutes, 30);
    EXPECT_EQ(s.flapMinutes, 5);
    EXPECT_EQ(s.flapHighPercent, 50);
    EXPECT_EQ(s.flapLowPercent, 20);
    // The log names the webhook by scheme, host and port: its user and path hold secrets.
    EXPECT_TRUE(s.summary().contains("webhook <https://hooks.example:8443>")) << s.summary().toStdString();
    EXPECT_FALSE(s.summary().contains("secret"));
    EXPECT_FALSE(s.summary().contains("abc"));
}

struct InvalidCase {
    const char *name;
    const char *line;
    const char *problem;
};

// Shown as its line in the test list instead of the bytes of the structure.
void PrintTo(const InvalidCase &c, std::ostream *out)
{
    *out << c.line;
}

class AlarmSettingsInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(AlarmSettingsInvalid, IsLoggedAndDefaulted)
{
    const InvalidCase &c = GetParam();
    QStringList problems;
    const AlarmSettings s = AlarmSettings::read(iniWith(QStringLiteral("[Alarm]\r\n%1\r\n").arg(QString::fromUtf8(c.line))), &problems);
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_EQ(problems.first(), QString::fromUtf8(c.problem));
    const AlarmSettings defaults;
    EXPECT_EQ(s.command, defaults.command);
    EXPECT_EQ(s.commandTimeoutSeconds, defaults.commandTimeoutSeconds);
    EXPECT_EQ(s.commandParallel, defaults.commandParallel);
    EXPECT_EQ(s.webhook, defaults.webhook);
    EXPECT_EQ(s.webhookRetryMinutes, defaults.webhookRetryMinutes);
    EXPECT_EQ(s.downDelaySeconds, defaults.downDelaySeconds);
    EXPECT_EQ(s.repeatMinutes, defaults.repeatMinutes);
    EXPECT_EQ(s.flapMinutes, defaults.flapMinutes);
    EXPECT_EQ(s.flapHighPercent, defaults.flapHighPercent);
    EXPECT_EQ(s.flapLowPercent, defaults.flapLowPercent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmSettingsInvalid,
    ::testing::Values(
        InvalidCase{"UnfinishedQuote", "command=page 'on call",
                    "Alarm setting not valid: command=<page 'on call>, a program and its arguments (a single quote "
                    "without its end) expected; no command used."},
        InvalidCase{"TimeoutNotANumber", "command_timeout=ten",
                    "Alarm setting not valid: command_timeout=<ten>, a whole number of seconds from 1 to 3600 "
                    "expected; 10 used."},
        InvalidCase{"TimeoutZero", "command_timeout=0",
                    "Alarm setting not valid: command_timeout=<0>, a whole number of seconds from 1 to 3600 "
                    "expected; 10 used."},
        InvalidCase{"TimeoutFraction", "command_timeout=2.5",
                    "Alarm setting not valid: command_timeout=<2.5>, a whole number of seconds from 1 to 3600 "
                    "expected; 10 used."},
        InvalidCase{"ParallelNegative", "command_parallel=-1",
                    "Alarm setting not valid: command_parallel=<-1>, a whole number of commands from 1 to 32 "
                    "expected; 2 used."},
        InvalidCase{"ParallelHuge", "command_parallel=99999999999",
                    "Alarm setting not valid: command_parallel=<99999999999>, a whole number of commands from 1 to "
                    "32 expected; 2 used."},
        InvalidCase{"WebhookNotHttp", "webhook=ftp://hooks.example/x",
                    "Alarm setting not valid: webhook=<ftp://hooks.example>, an http or https URL expected; no "
                    "webhook used."},
        InvalidCase{"WebhookWithoutHost", "webhook=http:///path",
                    "Alarm setting not valid: webhook=<...>, an http or https URL expected; no webhook used."},
        InvalidCase{"RetryTooLong", "webhook_retry_minutes=10081",
                    "Alarm setting not valid: webhook_retry_minutes=<10081>, a whole number of minutes from 0 to "
                    "10080 expected; 60 used."},
        InvalidCase{"DelayEmpty", "down_delay_seconds=",
                    "Alarm setting not valid: down_delay_seconds=<>, a whole number of seconds from 0 to 86400 "
                    "expected; 0 used."},
        InvalidCase{"RepeatWithUnit", "repeat_minutes=5min",
                    "Alarm setting not valid: repeat_minutes=<5min>, a whole number of minutes from 0 to 10080 "
                    "expected; 0 used."},
        InvalidCase{"FlapWindowTooLong", "flap_minutes=1441",
                    "Alarm setting not valid: flap_minutes=<1441>, a whole number of minutes from 0 to 1440 "
                    "expected; 15 used."},
        InvalidCase{"HighZero", "flap_high_percent=0",
                    "Alarm setting not valid: flap_high_percent=<0>, a whole number of percent from 1 to 100 "
                    "expected; 30 used."},
        InvalidCase{"LowAboveRange", "flap_low_percent=100",
                    "Alarm setting not valid: flap_low_percent=<100>, a whole number of percent from 0 to 99 "
                    "expected; 15 used."}),
    [](const ::testing::TestParamInfo<InvalidCase> &info) { return std::string(info.param.name); });

TEST(AlarmSettings, ALowMarkNotBelowTheHighOneBecomesHalfOfIt)
{
    QStringList problems;
    const AlarmSettings s =
        AlarmSettings::read(iniWith("[Alarm]\r\nflap_high_percent=20\r\nflap_low_percent=20\r\n"), &problems);
    EXPECT_EQ(s.flapHighPercent, 20);
    EXPECT_EQ(s.flapLowPercent, 10);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.first(), "Alarm setting not valid: flap_low_percent=<20>, less than flap_high_percent (20) "
                                "expected; 10 used.");
    // A high mark below the default low one moves the low one too.
    problems.clear();
    const AlarmSettings t = AlarmSettings::read(iniWith("[Alarm]\r\nflap_high_percent=12\r\n"), &problems);
    EXPECT_EQ(t.flapLowPercent, 6);
    EXPECT_EQ(problems.size(), 1);
}

TEST(AlarmSettings, TheSummaryNamesAProgramPathHoldingAPlaceholderAsItIs)
{
    AlarmSettings s;
    s.command = {"/opt/%1%2/page"};
    EXPECT_TRUE(s.summary().startsWith("Alarm notifications: journal, command </opt/%1%2/page> (10 s, 2 at once), "
                                       "no webhook; down delay 0 s, reminders off, flapping over 15 min at 30 %, "
                                       "ends below 15 %."))
        << s.summary().toStdString();
}

} // namespace
