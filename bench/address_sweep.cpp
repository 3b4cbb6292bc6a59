// A unicast sweep of a /22 (1,022 host addresses) at the default rate of 200 a second,
// against a simulated fleet listening on 127.0.1.1 to 127.0.1.N: how long the sweep takes
// next to its rate-bound time ((addresses - 1) / rate), and whether every device was
// found. The aim: within 10 % of the rate-bound time. The command waits --timeout after
// its last request; that wait is shown apart.
//
//   build/bin/address_sweep [--devices N] [--range CIDR] [--rate R]
//
// Nothing leaves loopback: the range is 127.0.0.0/22 unless given, and must be in 127/8.
#include "bench/FleetBench.h"

#include "tool/logic/AddressRange.h"
#include "tool/logic/AddressSweep.h"

#include <QSet>

#include <cstdio>

using namespace FleetBench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help")) {
        std::printf("address_sweep [--devices N] [--range CIDR] [--rate R]\n"
                    "Sweeps RANGE (default 127.0.0.0/22) at R requests a second (default 200) with tolvenic search\n"
                    "--range against N simulated devices (default 200), and compares the time with the rate bound.\n");
        return 0;
    }
    const auto value = [&](const char *name, const QString &fallback) { return option(args, name, fallback); };
    const int devices = std::clamp(value("--devices", "200").toInt(), 1, 200);
    const QString rangeText = value("--range", "127.0.0.0/22");
    const double rate = value("--rate", "200").toDouble();
    const auto range = AddressRange::parse(rangeText);
    if (!range || (range->first() >> 24) != 127 || (range->last() >> 24) != 127 || rate <= 0) {
        std::fprintf(stderr, "the range must be a loopback range (127.0.0.0/8) and the rate above 0\n");
        return 2;
    }
    const quint64 hosts = AddressSweep::hostCount({*range});
    const double waitAfter = 0.1;

    const quint16 port = freePortOnBoth();
    Simulator sim;
    if (port == 0 || !sim.start(devices, port))
        return 1;

    const Run run = tolvenic(port, {"search", "--range", rangeText, "--rate", QString::number(rate), "--timeout",
                                    QString::number(waitAfter)});
    QSet<QByteArray> found;
    for (const QByteArray &line : run.out.split('\n')) {
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() >= 2)
            found.insert(cells[1]);
    }
    const double bound = double(hosts - 1) / rate;
    const double sweep = run.ms / 1000.0 - waitAfter;
    std::printf("sweep of %s (%llu addresses) at %.0f a second against %d simulated devices\n", qPrintable(rangeText),
                static_cast<unsigned long long>(hosts), rate, devices);
    std::printf("  rate-bound time   %6.3f s\n", bound);
    std::printf("  sweep             %6.3f s  (the command took %.3f s, %.1f s of it waiting after the last request)\n",
                sweep, run.ms / 1000.0, waitAfter);
    std::printf("  sweep / bound     %6.3f    (aim: at most 1.10)\n", sweep / bound);
    std::printf("  devices found     %lld of %d, exit %d\n", static_cast<long long>(found.size()), devices, run.exitCode);
    return run.exitCode == 0 && found.size() == devices ? 0 : 1;
}
