#include "monitor/app/HeadlessMonitor.h"

#include "common/Clock.h"
#include "common/InstalledData.h"
#include "common/RootFolder.h"
#include "common/SoundPlayer.h"
#include "monitor/app/ExitCodes.h"
#include "monitor/app/HeadlessPrompter.h"
#include "common/StopSignals.h"
#include "monitor/alarms/AlarmNotifier.h"
#include "monitor/core/Engine.h"
#include "monitor/history/HistoryRecorder.h"
#include "monitor/history/RecorderPortDays.h"
#include "monitor/ops/HttpService.h"

#include <QCoreApplication>

#include <cstdio>

int runHeadless(const QString &root, const std::optional<HttpSettings> &httpSettings)
{
    // Taken first, so a stop asked for while the folders are still being prepared is not lost:
    // it is handled as soon as the event loop runs, after the start-up, with every file saved.
    StopSignals stop;
    QObject::connect(&stop, &StopSignals::stopRequested, qApp, &QCoreApplication::quit);
    if (!RootFolder::prepare(root)) {
        std::fprintf(stderr, "corvanel: cannot create the root folder %s\n", qPrintable(root));
        return ExitRootUnusable;
    }
    const MonitorPaths paths = MonitorPaths::fromRoot(root);
    InstalledData::seedWaveFolder(paths.waveFolder, InstalledData::folder());
    SilentSoundPlayer sound;
    HeadlessPrompter prompter;
    Engine engine(paths, SystemClock::instance(), sound, prompter);
    prompter.logLine = [&engine](const QString &line) { engine.log(line); };
    // Without its port the monitor hears nothing: running on would only look healthy.
    QObject::connect(&engine, &Engine::serverOpenFailed, qApp, [](const QString &port, const QString &reason) {
        std::fprintf(stderr, "corvanel: cannot open UDP port %s: %s\n", qPrintable(port), qPrintable(reason));
        QCoreApplication::exit(ExitPortUnavailable);
    });
    // Beside the engine before its first datagram: the metrics count from its signals.
    PortCounterTotals counterTotals(engine);
    HttpService http(engine, counterTotals);
    HistoryRecorder history(engine, counterTotals);
    RecorderPortDays historyDays(history);
    http.site().setPortHistory(&historyDays);
    engine.startUp();
    history.start();
    QStringList alarmProblems;
    AlarmNotifier alarms(engine, AlarmSettings::readFile(paths.settingsFile, &alarmProblems), SystemClock::instance());
    // Printed too, so a service's journal carries every notification.
    alarms.journalEcho = [](const QString &line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    alarms.start(alarmProblems);
    std::fprintf(stderr, "corvanel: headless, root %s\n", qPrintable(root));
    if (http.start(httpSettings))
        std::fprintf(stderr, "corvanel: HTTP on %s\n", qPrintable(http.url()));
    const int status = QCoreApplication::exec();
    history.stop();
    engine.shutdown();
    const Engine::Counters &c = engine.counters();
    std::fprintf(stderr, "datagrams received=%llu handled=%llu dropped=%llu\n", (unsigned long long)c.received,
                 (unsigned long long)c.handled, (unsigned long long)c.dropped);
    return exitStatusAfterStop(status, engine.unsavedFiles());
}
