#pragma once

#include "monitor/alarms/AlarmCommandRunner.h"
#include "monitor/alarms/AlarmPolicy.h"
#include "monitor/alarms/AlarmSettings.h"
#include "monitor/alarms/BackgroundFileWriter.h"
#include "monitor/alarms/WebhookSender.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

class Clock;
class Engine;
struct MonitorPaths;

// Tells the person on call what happens to devices and ports: it hears the engine's
// state changes (the same that set tree icons, sounds and event-log lines), lets the
// policy decide what is worth telling, and tells it three ways: a line in the system
// log, the alarm command and the webhook. It only listens: the tree, the sounds and
// the event log see every change as before.
class AlarmNotifier : public QObject {
    Q_OBJECT
public:
    // What tests shorten; the program keeps the defaults.
    struct Tuning {
        int webhookTimeoutMs = 10000;
        qint64 webhookFirstRetryMs = 1000;
        int commandQueueLimit = 1000;
        int stateSaveDelayMs = 200;
        // After a restart, a device that was up when the monitor stopped and is not
        // heard from at all within this time is told down.
        int startupSilenceMs = 60000;
    };

    AlarmNotifier(Engine &engine, AlarmSettings settings, const Clock &clock, Tuning tuning, QObject *parent = nullptr);
    AlarmNotifier(Engine &engine, AlarmSettings settings, const Clock &clock, QObject *parent = nullptr)
        : AlarmNotifier(engine, std::move(settings), clock, Tuning{}, parent) {}
    ~AlarmNotifier() override;

    // root/Cfg/AlarmState.json: what the policy keeps across a restart.
    static QString stateFile(const MonitorPaths &paths);
    // root/Cfg/AlarmWebhook.json: notifications the webhook has not taken yet.
    static QString webhookFile(const MonitorPaths &paths);

    // After the engine's start-up: logs the settings and what was wrong in them,
    // takes up what the last run left, learns where the ports stand and listens.
    void start(const QStringList &settingsProblems = {});
    // At the engine's shutdown (it is connected to it): commands end, files are written.
    void stop();

    // Every journal line also goes here (the headless monitor prints it for the
    // service's journal).
    std::function<void(const QString &)> journalEcho;

    // The policy timer's handler, public for tests.
    void pollDue();
    // Writes the policy's state now (coalesced otherwise) and waits for the disk.
    void saveNow();
    // The start-up check's handler, public for tests: devices up at the last stop
    // that nothing was heard from since the start have failed.
    void checkSilentSinceStart();

    const AlarmSettings &settings() const { return m_settings; }
    AlarmPolicy &policy() { return m_policy; }
    AlarmCommandRunner &commands() { return m_commands; }
    WebhookSender &webhook() { return m_webhook; }
    quint64 notificationsTold() const { return m_told; }
    // When the policy timer fires next (a due time still to be worked out is worked out first).
    QDateTime nextPoll();

private:
    void tell(const QList<Notification> &notifications);
    void reschedule();
    void saveState();
    void noteWritten(const QString &path, bool saved, const QString &error);
    void log(const QString &line);

    Engine &m_engine;
    AlarmSettings m_settings;
    const Clock &m_clock;
    Tuning m_tuning;
    QString m_stateFile;
    BackgroundFileWriter m_writer;
    AlarmPolicy m_policy;
    AlarmCommandRunner m_commands;
    WebhookSender m_webhook;
    QTimer m_pollTimer;
    // Works the next due time out once the datagrams at hand are handled: a port
    // status report may change sixteen ports, and each change would walk every port.
    QTimer m_rescheduleSoon;
    QTimer m_saveTimer;
    QTimer m_startupCheck;
    QStringList m_upAtStop;
    QDateTime m_nextPoll;
    QSet<QString> m_failingFiles;
    quint64 m_told = 0;
    bool m_started = false;
    bool m_stopped = false;
};
