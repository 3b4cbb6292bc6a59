#include "monitor/app/windows/GuiEntry.h"

#include "common/Clock.h"
#include "common/InstalledData.h"
#include "common/RootFolder.h"
#include "common/StopSignals.h"
#include "common/widgets/DesktopLauncher.h"
#include "common/widgets/QtPrompter.h"
#include "common/widgets/QtSoundPlayer.h"
#include "monitor/app/ExitCodes.h"
#include "monitor/organisation/windows/TfrmConfiguration.h"
#include "monitor/alarms/AlarmNotifier.h"
#include "monitor/app/windows/TunitPasswordfrm.h"
#include "monitor/core/Engine.h"
#include "monitor/core/SettingsStore.h"
#include "monitor/history/HistoryRecorder.h"
#include "monitor/history/RecorderPortDays.h"
#include "monitor/ops/HttpService.h"
#include "monitor/organisation/windows/DeviceWindows.h"
#include "monitor/organisation/windows/TCorvanelMainFrm.h"

#include <QApplication>
#include <QIcon>

int runWithWindows(QApplication &app, const QString &root, const std::optional<HttpSettings> &httpSettings)
{
    const MonitorPaths paths = MonitorPaths::fromRoot(root);
    // The desktop matches the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName("corvanel");
    QApplication::setWindowIcon(QIcon::fromTheme("corvanel"));
    QtPrompter prompter;

    {
        // The expected password is the one the settings dialog guards its own
        // change with; a fresh install has none, so an empty entry logs in.
        const QString expected = SettingsStore(paths.settingsFile).read("Config", "password");
        TunitPasswordfrm login(expected, prompter);
        if (login.exec() != QDialog::Accepted)
            return 0;
    }

    RootFolder::prepare(root);
    // A new root folder starts with the installed sounds, so the settings dialog offers some.
    InstalledData::seedWaveFolder(paths.waveFolder, InstalledData::folder());
    QtSoundPlayer sound;
    DesktopLauncher launcher;
    Engine engine(paths, SystemClock::instance(), sound, prompter);
    // Beside the engine before its first datagram: the metrics count from its signals.
    PortCounterTotals counterTotals(engine);
    HttpService http(engine, counterTotals);
    HistoryRecorder history(engine, counterTotals);
    RecorderPortDays historyDays(history);
    http.site().setPortHistory(&historyDays);
    TCorvanelMainFrm window(engine, launcher, sound);
    prompter.setParent(&window);
    TfrmConfiguration configuration(engine, &window);
    engine.setConfigurationWindow(&configuration);
    window.deviceWindows().configuration = &configuration;

    // Logging out or a plain `kill` closes the window the normal way, so the tree,
    // the device table and the detail file are saved as on "Exit".
    StopSignals stop;
    QObject::connect(&stop, &StopSignals::stopRequested, &window, &QWidget::close);

    window.startUp();
    history.start();
    http.start(httpSettings);
    QStringList alarmProblems;
    AlarmNotifier alarms(engine, AlarmSettings::readFile(paths.settingsFile, &alarmProblems), SystemClock::instance());
    alarms.start(alarmProblems);
    window.show();
    const int result = app.exec();
    history.stop();
    engine.setConfigurationWindow(nullptr);
    // Closing the window has saved the files; this only matters when the loop ended
    // some other way.
    engine.shutdown();
    return exitStatusAfterStop(result, engine.unsavedFiles());
}
