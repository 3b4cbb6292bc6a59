// A firmware roll-out to a simulated fleet: N devices (default 200) each upgraded with a
// 256 KB image by `tolvenic upgrade --devices`, with --parallel 8 and then one by one
// (--parallel 1) in the same run, both in one batch so only the parallelism differs.
// Every device must succeed in both runs, and a sweep afterwards must find every device
// announcing the version two upgrades give it. The aim: at least 6 x faster in parallel.
//
// Each simulated device answers after --latency ms (default 1: a device on a LAN takes
// about that to answer a block); stop-and-wait pays it once a block, which is what
// parallel transfers win back. With --latency 0 both runs only measure how fast this
// machine's two cores turn datagrams over.
//
//   build/bin/fleet_rollout [--devices N] [--size BYTES] [--parallel P] [--latency MS]
//
// calderbeam-sim and tolvenic are started from beside this program; nothing leaves
// loopback (the devices listen on 127.0.1.1 to 127.0.1.N).
#include "bench/FleetBench.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace FleetBench;

namespace {
int argument(const QStringList &args, const char *name, int fallback)
{
    return option(args, name, QString::number(fallback)).toInt();
}

// The number of devices the JSON report calls succeeded.
int succeeded(const Run &run)
{
    int count = 0;
    for (const QJsonValue &d : QJsonDocument::fromJson(run.out).object()["devices"].toArray())
        count += d["state"].toString() == "succeeded" ? 1 : 0;
    return count;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help")) {
        std::printf("fleet_rollout [--devices N] [--size BYTES] [--parallel P] [--latency MS]\n"
                    "Upgrades N simulated devices (default 200, at most 200) with a BYTES image (default 262144)\n"
                    "through tolvenic upgrade --devices, with --parallel P (default 8) and one by one, in the same\n"
                    "run, and checks that every device took both upgrades. Each device answers MS ms late\n"
                    "(default 1, a LAN device's time to answer; 0 for bare loopback).\n");
        return 0;
    }
    const int devices = std::clamp(argument(args, "--devices", 200), 1, 200);
    const int size = std::max(1, argument(args, "--size", 256 * 1024));
    const int parallel = std::clamp(argument(args, "--parallel", 8), 1, 256);
    const int latency = std::clamp(argument(args, "--latency", 1), 0, 1000);

    const quint16 port = freePortOnBoth();
    Simulator sim;
    if (port == 0 || !sim.start(devices, port, {"--slow-answers", QString::number(latency)}))
        return 1;

    QTemporaryDir dir;
    QFile list(dir.filePath("devices.txt"));
    list.open(QIODevice::WriteOnly);
    for (int n = 1; n <= devices; ++n)
        list.write(QStringLiteral("%1 127.0.1.%2\n").arg(macOf(n)).arg(n).toUtf8());
    list.close();
    QFile image(dir.filePath("image.bin"));
    image.open(QIODevice::WriteOnly);
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &b : bytes)
        b = char(generator.bounded(256));
    image.write(bytes);
    image.close();

    std::printf("firmware roll-out: %d simulated devices answering %d ms late, %d-byte image (%d blocks each), one batch\n",
                devices, latency, size, (size + 127) / 128);
    const QStringList common{"upgrade", "--devices", list.fileName(), image.fileName(), "--batches", "100%", "--json"};
    const Run together = tolvenic(port, common + QStringList{"--parallel", QString::number(parallel)});
    std::printf("  --parallel %-3d %8.2f s  exit %d, %d of %d succeeded\n", parallel, together.ms / 1000.0,
                together.exitCode, succeeded(together), devices);
    const Run alone = tolvenic(port, common + QStringList{"--parallel", "1"});
    std::printf("  --parallel 1   %8.2f s  exit %d, %d of %d succeeded\n", alone.ms / 1000.0, alone.exitCode,
                succeeded(alone), devices);

    // Both upgrades took: every device announces 2.4.3 (2.4.1 raised twice).
    const Run sweep = tolvenic(port, {"search", "--range", QStringLiteral("127.0.1.1-%1").arg(devices), "--rate",
                                      "2000", "--timeout", "0.5"});
    int verified = 0;
    for (const QByteArray &line : sweep.out.split('\n')) {
        const QList<QByteArray> cells = line.split('\t');
        verified += cells.size() >= 3 && cells[2] == "2.4.3" ? 1 : 0;
    }
    std::printf("  verified: %d of %d devices announce the version both upgrades give\n", verified, devices);
    const double speedup = together.ms > 0 ? double(alone.ms) / double(together.ms) : 0.0;
    std::printf("  parallel / one by one: %.2f x faster (aim: at least 6 x)\n", speedup);
    const bool ok = together.exitCode == 0 && alone.exitCode == 0 && verified == devices;
    if (!ok)
        std::printf("  NOT every device was upgraded: %s\n", together.err.constData());
    return ok ? 0 : 1;
}
