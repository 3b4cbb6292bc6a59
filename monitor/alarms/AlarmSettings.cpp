/*
 * Reads the [Alarm] section of an INI file into AlarmSettings. Each default stays unless its key
 * is present and valid, and each rejected value adds a message to the optional problems list. A
 * local Reader wraps the file for this section: number() parses strictly and reports, and
 * problem() formats the message. The flap thresholds are then checked against each other.
 * summary() and safeUrlText() turn the result into a log line that leaves out a webhook's user,
 * path and query.
 */
#include "monitor/alarms/AlarmSettings.h"

#include "common/IniFile.h"
#include "monitor/alarms/CommandWords.h"

#include <algorithm>
#include <optional>

namespace {

const QString Section = QStringLiteral("Alarm");

// A whole number as an operator writes it: digits only, within [low, high].
std::optional<int> wholeNumber(const QString &text, int low, int high)
{
    // At most nine digits keeps toInt() within int range. Signs, spaces and any other characters
    // are refused, so "-5" and "+5" both fail.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

class Reader {
public:
    Reader(const IniFile &ini, QStringList *problems) : m_ini(ini), m_problems(problems) {}

    bool has(const char *key) const { return m_ini.hasKey(Section, QLatin1String(key)); }
    QString text(const char *key) const { return m_ini.read(Section, QLatin1String(key)).trimmed(); }

    // A missing key leaves the default. A present but invalid value also leaves it, and reports
    // the value, the range and the default used; flap_minutes=abc, for example, reports "a whole
    // number of minutes from 0 to 1440 expected; 15 used."
    void number(const char *key, int &target, int low, int high, const char *unit)
    {
        if (!has(key))
            return;
        const QString value = text(key);
        if (const std::optional<int> n = wholeNumber(value, low, high)) {
            target = *n;
            return;
        }
        problem(key, value, QStringLiteral("a whole number of %1 from %2 to %3").arg(QLatin1String(unit)).arg(low).arg(high),
                QString::number(target));
    }

    // Does nothing when no problems list was given.
    void problem(const char *key, const QString &value, const QString &expected, const QString &used)
    {
        if (m_problems)
            *m_problems << QStringLiteral("Alarm setting not valid: %1=<%2>, %3 expected; %4 used.")
                               .arg(QLatin1String(key), value, expected, used);
    }

private:
    const IniFile &m_ini;
    QStringList *m_problems;
};

} // namespace

AlarmSettings AlarmSettings::read(const IniFile &ini, QStringList *problems)
{
    AlarmSettings s;
    Reader r(ini, problems);

    // The command text is split into a program and its arguments; a split error leaves the command
    // empty and is reported.
    const QString command = r.text("command");
    if (!command.isEmpty()) {
        QString error;
        const std::optional<QStringList> words = CommandWords::split(command, &error);
        if (!words)
            r.problem("command", command, QStringLiteral("a program and its arguments (") + error + QLatin1Char(')'),
                      QStringLiteral("no command"));
        else
            s.command = *words;
    }
    r.number("command_timeout", s.commandTimeoutSeconds, 1, 3600, "seconds");
    r.number("command_parallel", s.commandParallel, 1, 32, "commands");

    const QString webhook = r.text("webhook");
    if (!webhook.isEmpty()) {
        // The webhook is accepted only if it is strictly valid, http or https, and has a host. A
        // rejected value is reported through safeUrlText, or as "..." when that gives nothing, so
        // a user part or path never reaches the log.
        const QUrl url(webhook, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
            s.webhook = url;
        else
            r.problem("webhook", AlarmSettings::safeUrlText(url).isEmpty() ? QStringLiteral("...") : AlarmSettings::safeUrlText(url),
                      QStringLiteral("an http or https URL"), QStringLiteral("no webhook"));
    }
    r.number("webhook_retry_minutes", s.webhookRetryMinutes, 0, 10080, "minutes");
    r.number("down_delay_seconds", s.downDelaySeconds, 0, 86400, "seconds");
    r.number("repeat_minutes", s.repeatMinutes, 0, 10080, "minutes");
    r.number("flap_minutes", s.flapMinutes, 0, 1440, "minutes");
    r.number("flap_high_percent", s.flapHighPercent, 1, 100, "percent");
    r.number("flap_low_percent", s.flapLowPercent, 0, 99, "percent");
    // Checked after both values are read, since either may be a default. For example, high 20 with
    // low 25 is reported and low becomes 10.
    if (s.flapLowPercent >= s.flapHighPercent) {
        const int low = s.flapHighPercent / 2;
        r.problem("flap_low_percent", QString::number(s.flapLowPercent),
                  QStringLiteral("less than flap_high_percent (%1)").arg(s.flapHighPercent), QString::number(low));
        s.flapLowPercent = low;
    }
    return s;
}

AlarmSettings AlarmSettings::readFile(const QString &path, QStringList *problems)
{
    IniFile ini(path);
    ini.load();
    return read(ini, problems);
}

// Empty for a URL without a host; otherwise only the scheme, host and port remain.
QString AlarmSettings::safeUrlText(const QUrl &url)
{
    if (url.host().isEmpty())
        return {};
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

QString AlarmSettings::summary() const
{
    // Only the program, the first word, is shown; its arguments stay out of the log.
    const QString commandText = command.isEmpty()
                                    ? QStringLiteral("no command")
                                    : QStringLiteral("command <%1> (%2 s, %3 at once)")
                                          .arg(command.first(), QString::number(commandTimeoutSeconds),
                                               QString::number(commandParallel));
    const QString webhookText = webhook.isEmpty() ? QStringLiteral("no webhook")
                                                  : QStringLiteral("webhook <%1> (retried for %2 min)")
                                                        .arg(safeUrlText(webhook), QString::number(webhookRetryMinutes));
    const QString flapText = flapMinutes == 0 ? QStringLiteral("no flap suppression")
                                              : QStringLiteral("flapping over %1 min at %2 %, ends below %3 %")
                                                    .arg(flapMinutes)
                                                    .arg(flapHighPercent)
                                                    .arg(flapLowPercent);
    const QString reminderText =
        repeatMinutes == 0 ? QStringLiteral("off") : QStringLiteral("every %1 min").arg(repeatMinutes);
    // One substitution of all parts at once: a program path may itself hold "%1".
    return QStringLiteral("Alarm notifications: journal, %1, %2; down delay %3 s, reminders %4, %5.")
        .arg(commandText, webhookText, QString::number(downDelaySeconds), reminderText, flapText);
}
