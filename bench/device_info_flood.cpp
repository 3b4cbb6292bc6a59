// Measures how many device-info reports (0x10) a second the monitor's engine handles
// when 200 devices send them without pause, in three ways in the same run:
//   1. plain: each report only decoded and its items read (what any handling costs);
//   2. every report saved: the engine, with DeviceList.txt written whole and synced
//      after each stored report, as the monitor used to do;
//   3. coalesced: the engine as it is, saving DeviceList.txt at most once a second
//      (and at shutdown), its timers running on the event loop.
// Each way runs for the same time on a fresh root folder; both logs and the device
// detail file are kept as in the monitor.
//
//   build/bin/device_info_flood [--seconds S] [--dir DIR]
//
// Nothing is sent: the reports are handed to the engine in-process.
#include "common/Clock.h"
#include "common/fakes/ScriptedPrompter.h"
#include "common/SoundPlayer.h"
#include "common/TextCodec.h"
#include "monitor/core/DeviceFrame.h"
#include "monitor/core/Engine.h"
#include "monitor/core/ItemText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

namespace {

const char *const usage =
    "Usage: device_info_flood [--seconds S] [--dir DIR]\n"
    "\n"
    "Device-info reports of 200 devices handed to the monitor's engine without pause:\n"
    "reports a second when each report saves DeviceList.txt (as before) and when the\n"
    "saves are coalesced to one a second, next to a plain loop that only decodes them.\n"
    "\n"
    "  --seconds S   length of each run (default 5)\n"
    "  --dir DIR     where the scratch root folders go (default: the current folder,\n"
    "                so the saves reach a real disk as the monitor's do)\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 measured, 2 bad arguments.\n";

constexpr int Devices = 200;

QByteArray report(int device, int round)
{
    const QByteArray mac = QByteArray::fromHex(QByteArray::number(0x001122000000LL + device, 16).rightJustified(12, '0'));
    const QByteArray payload = "Ports=4,Model=CB-4,Firmware_Version=2.1." + QByteArray::number(round % 10)
        + ",Line=RS232,IP=127.0.1." + QByteArray::number(device % 250 + 1)
        + ",Mask=255.255.255.0,Gateway=127.0.0.254,DNS=127.0.0.53,DDNS=off,NTP=pool,Corvanel=127.0.0.1,Name=Device "
        + QByteArray::number(device) + ",TELNET_Server=on,FTP_Server=off,WEB_Server=on,SSH_Server=off";
    QByteArray d;
    d.append(char(0x02)).append(mac).append(char(0x10)).append(char(0));
    d.append(char(payload.size() & 0xFF)).append(char(payload.size() >> 8)).append(payload).append(char(0x03));
    return d;
}

volatile qsizetype sink = 0;

struct Result {
    qint64 reports = 0;
    qint64 ms = 0;
    double perSecond() const { return ms > 0 ? reports * 1000.0 / double(ms) : 0; }
};

// Hands reports to `handle` for `seconds`; every 64 reports the event loop runs and
// `afterEvents` is called.
Result run(int seconds, const std::function<void(const QByteArray &)> &handle,
           const std::function<void()> &afterEvents = {})
{
    QList<QByteArray> reports;
    for (int round = 0; round < 4; ++round)
        for (int d = 0; d < Devices; ++d)
            reports << report(d, round);
    Result result;
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = qint64(seconds) * 1000;
    while (clock.elapsed() < limit) {
        for (int i = 0; i < 64; ++i)
            handle(reports[int(result.reports++ % reports.size())]);
        QCoreApplication::processEvents();
        if (afterEvents)
            afterEvents();
    }
    result.ms = clock.elapsed();
    return result;
}

// The saves of a file that is replaced whole by a rename: each one is a new inode.
class SaveCounter {
public:
    explicit SaveCounter(QString path) : m_path(QFile::encodeName(path)) {}
    void look()
    {
        struct stat info {};
        if (::stat(m_path.constData(), &info) == 0 && info.st_ino != m_inode) {
            m_inode = info.st_ino;
            ++m_saves;
        }
    }
    int saves() const { return m_saves; }

private:
    QByteArray m_path;
    ino_t m_inode = 0;
    int m_saves = 0;
};

Result runEngine(const QString &dir, int seconds, bool saveEveryReport, int &saves)
{
    QTemporaryDir root(QDir(dir).filePath("device_info_flood-XXXXXX"));
    ScriptedPrompter prompter; // no box is expected; one would be a fault, printed below
    SilentSoundPlayer sound;
    Engine engine(MonitorPaths::fromRoot(root.path()), SystemClock::instance(), sound, prompter);
    engine.startUp();
    engine.cancelServerOpen(); // nothing is received over the network
    SaveCounter counter(root.filePath("Cfg/DeviceList.txt"));
    const Result result = run(
        seconds,
        [&](const QByteArray &datagram) {
            engine.handleDatagram(datagram, QStringLiteral("127.0.0.1"), 4100);
            if (saveEveryReport) {
                engine.saveDeviceList();
                counter.look();
            }
        },
        [&] { counter.look(); });
    saves = counter.saves();
    engine.shutdown();
    for (const QString &text : prompter.messages())
        std::fprintf(stderr, "device_info_flood: unexpected box: %s\n", qPrintable(text));
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 5;
    QString dir = QDir::currentPath();
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &name = args[i];
        if (name == "--help" || name == "-h") {
            std::printf("%s", usage);
            return 0;
        }
        bool ok = i + 1 < args.size();
        if (name == "--seconds" && ok) {
            seconds = args[++i].toInt(&ok);
            ok = ok && seconds > 0;
        } else if (name == "--dir" && ok) {
            dir = args[++i];
            ok = QDir(dir).exists();
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "device_info_flood: bad argument '%s'\nTry 'device_info_flood --help'.\n", qPrintable(name));
            return 2;
        }
    }

    std::printf("device-info reports of %d devices, %d s per run, root folders in %s\n", Devices, seconds, qPrintable(dir));
    const Result plain = run(seconds, [](const QByteArray &datagram) {
        const std::optional<DeviceFrame> frame = DeviceFrame::decode(datagram);
        if (!frame)
            return;
        const QString text = TextCodec::decodeUtf8Strict(frame->payload).value_or(frame->payloadText);
        qsizetype total = 0;
        for (const char *key : {"Ports=", "Model=", "Firmware_Version=", "Line=", "IP=", "Mask=", "Gateway=", "DNS=",
                                "DDNS=", "NTP=", "Corvanel=", "Name=", "TELNET_Server=", "FTP_Server=", "WEB_Server=",
                                "SSH_Server="})
            total += itemValue(text, QLatin1String(key)).size();
        sink = sink + total;
    });
    std::printf("plain decode loop:           %10.0f reports/s (%lld in %lld ms)\n", plain.perSecond(),
                (long long)plain.reports, (long long)plain.ms);
    int everySaves = 0;
    const Result every = runEngine(dir, seconds, true, everySaves);
    std::printf("engine, save every report:   %10.0f reports/s (%lld in %lld ms, DeviceList.txt saved %d times)\n",
                every.perSecond(), (long long)every.reports, (long long)every.ms, everySaves);
    int coalescedSaves = 0;
    const Result coalesced = runEngine(dir, seconds, false, coalescedSaves);
    std::printf("engine, saves coalesced:     %10.0f reports/s (%lld in %lld ms, DeviceList.txt saved %d times)\n",
                coalesced.perSecond(), (long long)coalesced.reports, (long long)coalesced.ms, coalescedSaves);
    std::printf("coalesced / every report: %.1f x; coalesced / plain: %.1f %%\n",
                every.perSecond() > 0 ? coalesced.perSecond() / every.perSecond() : 0.0,
                plain.perSecond() > 0 ? 100.0 * coalesced.perSecond() / plain.perSecond() : 0.0);
    return 0;
}
