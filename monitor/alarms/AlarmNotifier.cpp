/*
 * Wires the engine's device and port events through AlarmPolicy and passes every notification the
 * policy returns to the log, the journal echo, the command runner and the webhook. start() must
 * come first: it restores the saved policy state, learns each port's last state and only then
 * connects to the engine. tell() asks for coalesced work: one delayed state save and one
 * zero-delay reschedule of the poll timer, whose pollDue() produces time-based notifications.
 * stop() runs once after start and shuts all of this down, writing the files.
 */
#include "monitor/alarms/AlarmNotifier.h"

#include "common/Clock.h"
#include "common/RootFolder.h"
#include "common/TextFile.h"
#include "monitor/alarms/NotificationText.h"
#include "monitor/alarms/WebhookPayload.h"
#include "monitor/core/Engine.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

namespace {

// Device "AA" with port 3 gives "AA/3". A port of 0 or less gives "AA" alone. The result is passed
// as the first argument of each webhook send.
QString orderKey(const Notification &n)
{
    return n.port > 0 ? n.device.mac + QStringLiteral("/%1").arg(n.port) : n.device.mac;
}

} // namespace

// The header declares m_writer before m_webhook, so the writer is already constructed when the
// webhook receives it.
AlarmNotifier::AlarmNotifier(Engine &engine, AlarmSettings settings, const Clock &clock, Tuning tuning, QObject *parent)
    : QObject(parent), m_engine(engine), m_settings(std::move(settings)), m_clock(clock), m_tuning(tuning),
      m_stateFile(stateFile(engine.paths())),
      m_policy(AlarmPolicy::Timing::from(m_settings),
               [&engine](const QString &mac) -> std::optional<AlarmDeviceFacts> {
                   // Maps the engine's facts into the policy's own type and answers nullopt for an
                   // unknown MAC. The engine is captured by reference, so it must outlive the
                   // policy.
                   const std::optional<Engine::DeviceFacts> f = engine.deviceFacts(mac);
                   if (!f)
                       return std::nullopt;
                   return AlarmDeviceFacts{f->mac, f->displayName, f->group, f->subGroup, f->ip};
               }),
      m_commands({m_settings.command, m_settings.commandTimeoutSeconds * 1000, m_settings.commandParallel,
                  tuning.commandQueueLimit},
                 [this](const QString &line) { log(line); }),
      m_webhook(
          [&] {
              WebhookSender::Options o;
              o.url = m_settings.webhook;
              // The value is widened to qint64 before multiplying, so large minute counts cannot
              // overflow int. For example, 60 minutes gives 3,600,000 ms.
              o.retryWindowMs = qint64(m_settings.webhookRetryMinutes) * 60000;
              o.timeoutMs = tuning.webhookTimeoutMs;
              o.firstRetryMs = tuning.webhookFirstRetryMs;
              o.stateFile = webhookFile(engine.paths());
              return o;
          }(),
          clock, m_writer, [this](const QString &line) { log(line); })
{
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &AlarmNotifier::pollDue);
    m_rescheduleSoon.setSingleShot(true);
    // Interval 0 fires after the current event handling returns, so a run of tell() calls leads to
    // a single reschedule().
    m_rescheduleSoon.setInterval(0);
    connect(&m_rescheduleSoon, &QTimer::timeout, this, &AlarmNotifier::reschedule);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(m_tuning.stateSaveDelayMs);
    m_startupCheck.setSingleShot(true);
    m_startupCheck.setInterval(m_tuning.startupSilenceMs);
    connect(&m_startupCheck, &QTimer::timeout, this, &AlarmNotifier::checkSilentSinceStart);
    connect(&m_saveTimer, &QTimer::timeout, this, &AlarmNotifier::saveState);
    connect(&m_writer, &BackgroundFileWriter::written, this, &AlarmNotifier::noteWritten);
}

AlarmNotifier::~AlarmNotifier() { stop(); }

QString AlarmNotifier::stateFile(const MonitorPaths &paths) { return paths.root + QStringLiteral("/Cfg/AlarmState.json"); }

QString AlarmNotifier::webhookFile(const MonitorPaths &paths) { return paths.root + QStringLiteral("/Cfg/AlarmWebhook.json"); }

void AlarmNotifier::log(const QString &line) { m_engine.log(line); }

void AlarmNotifier::start(const QStringList &settingsProblems)
{
    // Only the first call does anything.
    if (m_started)
        return;
    m_started = true;
    for (const QString &problem : settingsProblems)
        log(problem);
    log(m_settings.summary());
    // The root folder's lock says no other monitor writes these files now.
    for (const QString &file : {m_stateFile, webhookFile(m_engine.paths())})
        for (const QString &path : TextFile::removeLeftoverTemporaries(file))
            log(QStringLiteral("Leftover temporary file deleted. <%1>").arg(path));

    QByteArray saved;
    // A file that cannot be read leaves the policy as constructed, with no log line. Only content
    // that is not a JSON object is logged.
    if (TextFile::readBytes(m_stateFile, saved)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(saved, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            m_policy.restore(doc.object());
        else
            log(QStringLiteral("Alarm state file not readable, alarms start afresh. <%1> <%2>").arg(m_stateFile, error.errorString()));
    }
    // A device that failed while the monitor was stopped sends nothing to say so.
    m_upAtStop = m_policy.devicesUp();
    // The silence check is armed only when the restored state names devices that were up.
    if (!m_upAtStop.isEmpty())
        m_startupCheck.start();
    // Where each port stood at the last report: its next change is a change.
    for (const Engine::DeviceFacts &device : m_engine.devices()) {
        for (int port = 1; port <= 16; ++port) {
            // Port 3 reads the detail "PORT_LED_03". "02" maps to 2, "01" to 1, and anything else,
            // including a missing detail, to 0.
            const QString state = m_engine.detailValue(device.mac, QStringLiteral("PORT_LED_%1").arg(port, 2, 10, QLatin1Char('0')));
            m_policy.knowPort(device.mac, port, state == QLatin1String("02") ? 2 : state == QLatin1String("01") ? 1 : 0);
        }
    }
    m_webhook.restore();

    // Connected only after the state is restored and the ports are known, so every change is
    // judged against that baseline.
    connect(&m_engine, &Engine::deviceStateChanged, this, [this](const QString &mac, bool up, const QDateTime &time) {
        tell(m_policy.deviceChanged(mac, up, time));
    });
    // A report's changes in one call: a report may change all sixteen ports, and
    // reports may come by the thousand a second.
    connect(&m_engine, &Engine::portStatusReported, this, [this](const QString &mac, const PortStateChanges &changed) {
        // The clock's time is used for the port changes, not any time the report carries.
        const QDateTime now = m_clock.now();
        if (!changed.isEmpty())
            tell(m_policy.portsChanged(mac, changed, now));
        // Called for every report, even one that changed no port.
        tell(m_policy.portReportTaken(mac, now));
    });
    connect(&m_engine, &Engine::deviceStarted, this, [this](const QString &mac) { m_policy.deviceStarted(mac); });
    connect(&m_engine, &Engine::aboutToShutDown, this, &AlarmNotifier::stop);
    // Works out the first due time from the restored state.
    reschedule();
}

void AlarmNotifier::tell(const QList<Notification> &notifications)
{
    for (const Notification &n : notifications) {
        ++m_told;
        const QString line = NotificationText::journalLine(n);
        log(line);
        if (journalEcho)
            journalEcho(line);
        m_commands.run(n);
        if (m_webhook.enabled())
            m_webhook.send(orderKey(n), n.what(), WebhookPayload::build(n));
    }
    // A save timer already running is not restarted, so a burst of changes saves once,
    // stateSaveDelayMs (200 ms by default) after the first.
    if (m_policy.takeChanged() && !m_saveTimer.isActive() && !m_stopped)
        m_saveTimer.start();
    // Looking for the next due time walks every device and port: only when it moved,
    // and once for a run of changes.
    if (m_policy.takeScheduleChanged() && !m_stopped)
        m_rescheduleSoon.start();
}

void AlarmNotifier::checkSilentSinceStart()
{
    // Stopped here too, because tests may call this directly while the timer still runs.
    m_startupCheck.stop();
    if (m_stopped)
        return;
    const QDateTime now = m_clock.now();
    QList<Notification> told;
    // std::exchange empties m_upAtStop, so each device is checked only once.
    for (const QString &mac : std::exchange(m_upAtStop, {})) {
        // Skips devices the engine no longer knows, devices heard from since the start, and
        // devices already up.
        if (!m_engine.deviceFacts(mac) || m_engine.lastHeard(mac).isValid() || m_engine.deviceState(mac).up)
            continue;
        told << m_policy.deviceChanged(mac, false, now);
    }
    // An empty list still runs tell()'s save and reschedule checks.
    tell(told);
}

void AlarmNotifier::pollDue()
{
    if (m_stopped)
        return;
    tell(m_policy.poll(m_clock.now()));
}

QDateTime AlarmNotifier::nextPoll()
{
    // A pending reschedule is done now, so the answer reflects the latest changes.
    if (m_rescheduleSoon.isActive())
        reschedule();
    return m_nextPoll;
}

void AlarmNotifier::reschedule()
{
    m_rescheduleSoon.stop();
    if (m_stopped)
        return;
    const QDateTime now = m_clock.now();
    const std::optional<QDateTime> due = m_policy.nextDue(now);
    // With nothing due, the timer stays off and m_nextPoll becomes invalid.
    if (!due) {
        m_pollTimer.stop();
        m_nextPoll = {};
        return;
    }
    m_nextPoll = *due;
    // The clamp keeps the value within int. A due time already past gives 0 and fires next. One
    // three days away is capped at 3,600,000 ms.
    m_pollTimer.start(int(std::clamp<qint64>(now.msecsTo(*due), 0, 3600 * 1000)));
}

void AlarmNotifier::saveState()
{
    m_saveTimer.stop();
    // The background writer reports the result through its written signal, which reaches
    // noteWritten().
    m_writer.write(m_stateFile, QJsonDocument(m_policy.save()));
}

void AlarmNotifier::saveNow()
{
    saveState();
    m_webhook.save();
    // flush() waits for the queued writes, both the policy state and the webhook's file.
    m_writer.flush();
}

void AlarmNotifier::noteWritten(const QString &path, bool saved, const QString &error)
{
    // Logs once for each run of failures per file: fail, fail, then succeed gives one failure line
    // and one "saved again" line.
    if (saved) {
        if (m_failingFiles.remove(path))
            log(QStringLiteral("File saved again. <%1>").arg(path));
        return;
    }
    if (m_failingFiles.contains(path))
        return;
    m_failingFiles.insert(path);
    log(QStringLiteral("File save failed. <%1> <%2> The previous file is kept.").arg(path, error));
}

void AlarmNotifier::stop()
{
    // Does nothing before start() or when called a second time.
    if (!m_started || m_stopped)
        return;
    m_stopped = true;
    m_pollTimer.stop();
    m_rescheduleSoon.stop();
    m_startupCheck.stop();
    // Commands end before the files are written.
    m_commands.stop();
    saveNow();
    // Failures of the last writes reach the log before it closes.
    QCoreApplication::sendPostedEvents(&m_writer, QEvent::MetaCall);
    log(QStringLiteral("Alarm notifications told: %1; webhook delivered %2, undelivered %3.")
            .arg(m_told)
            .arg(m_webhook.delivered())
            .arg(m_webhook.undelivered()));
    // Cuts every engine connection, so later engine events reach neither the policy nor the
    // senders.
    disconnect(&m_engine, nullptr, this, nullptr);
}
