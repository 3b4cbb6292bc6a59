// Measures how long the tool's firmware transfer takes to upgrade a simulated device
// with a 256 KB file over loopback, next to a plain blocking stop-and-wait loop (send a
// block, wait for its answer, send the next) against the same simulator in the same run.
// The aim is the tool within 1.5 x of the plain loop: no fixed delay hides in its waits.
//
//   build/bin/firmware_upgrade [--size BYTES] [--rounds N]
//
// calderbeam-sim is started from beside this program with one device answering the
// tool protocol on 127.0.0.2; both sides talk from 127.0.0.1. Nothing leaves loopback.
#include "tool/logic/FirmwareOverSocket.h"
#include "tool/logic/FirmwareTransfer.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/DeviceAnnouncement.h"
#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareChecksum.h"
#include "tool/protocol/FirmwareMessage.h"
#include "tool/protocol/ReceiveRule.h"
#include "tool/protocol/SearchRequest.h"
#include "tool/protocol/ToolProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>

namespace {
const QHostAddress Tool("127.0.0.1");
const QHostAddress Device("127.0.0.2");

// Finds one port number that binds on both loopback addresses, because the tool side and the
// simulated device use the same number. Both probe sockets close at the end of each attempt, so
// the port is free again for the real binds. It gives up after 50 attempts and returns 0.
quint16 freePortOnBoth()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QUdpSocket a, b;
        if (a.bind(Tool, 0) && b.bind(Device, a.localPort()))
            return a.localPort();
    }
    return 0;
}

// The plain loop: nothing but send, block until the answer, next.
qint64 plainLoop(const QString &mac, const QByteArray &file, quint16 port, bool *ok)
{
    QUdpSocket socket;
    // ShareAddress with ReuseAddressHint lets this socket share the port with the other sockets
    // here that bind it the same way, as findDevice does.
    if (!socket.bind(Tool, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        *ok = false;
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    FirmwareChecksum whole;
    quint64 block = 0;
    // Sends one message, then reads datagrams and skips any that the main-window rule does not
    // class as a firmware reply. It returns true only for a reply that parses and does not refuse
    // the current block. The 4 s wait restarts with each datagram, and `block` is read by
    // reference, so the end message is checked against the final block count.
    const auto exchange = [&](const QByteArray &message) {
        socket.writeDatagram(message, Device, port);
        while (socket.waitForReadyRead(4000)) {
            const QByteArray answer = socket.receiveDatagram().data();
            if (ReceiveRule::forMainWindow(answer) != ToolProtocol::FirmwareReply)
                continue;
            const auto a = FirmwareAnswer::read(answer);
            return a && !a->refuses(block);
        }
        return false;
    };
    // The file goes out in 128-byte blocks, and the last one may be shorter. For example, 262144
    // bytes make blocks 0 to 2047. The end message then carries block 2048, the size and the
    // checksum that `whole` built over every block.
    for (qsizetype offset = 0; offset < file.size(); offset += 128, ++block) {
        const QByteArray data = file.mid(offset, 128);
        whole.add(data);
        if (!exchange(FirmwareMessage::block(mac, block, data, FirmwareChecksum::of(data)).build())) {
            *ok = false;
            // A failed exchange still returns the time spent so far, with ok set to false, so the
            // round's figure is recorded but main marks it as not counting.
            return clock.elapsed();
        }
    }
    *ok = exchange(FirmwareMessage::end(mac, block, quint64(file.size()), whole.value()).build());
    return clock.elapsed();
}

// The tool: the same transfer class and socket as the window and the command line.
qint64 toolTransfer(const QString &mac, const QString &path, quint16 port, bool *ok)
{
    ToolNetworkOptions options;
    options.bind = Tool;
    options.broadcast = Device;
    options.port = port;
    ToolSocket socket(options);
    // The transfer sends through the socket's broadcast address, which the options point at the
    // device. takeAnswersFrom hands the socket's incoming answers to the transfer. Both are wired
    // before startFile.
    FirmwareTransfer transfer(FirmwareOverSocket::broadcastOn(socket));
    FirmwareOverSocket::takeAnswersFrom(socket, transfer);
    QEventLoop loop;
    QObject::connect(&transfer, &FirmwareTransfer::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!transfer.startFile(mac, path)) {
        *ok = false;
        return 0;
    }
    // If the transfer has already stopped, the finished signal has passed, so exec would wait for
    // a quit that never comes.
    if (transfer.isRunning())
        loop.exec();
    const qint64 ms = clock.elapsed();
    *ok = transfer.outcome() == FirmwareTransfer::Outcome::Succeeded;
    if (!*ok)
        std::fprintf(stderr, "tool transfer failed: %s\n", qPrintable(transfer.errorString()));
    return ms;
}

// Repeats the search request up to 50 times and waits until 100 ms pass with no datagram. It
// returns the MAC text of the first announcement that parses, or an empty string when none
// arrives.
QString findDevice(quint16 port)
{
    QUdpSocket socket;
    socket.bind(Tool, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    for (int attempt = 0; attempt < 50; ++attempt) {
        socket.writeDatagram(SearchRequest::build(), Device, port);
        while (socket.waitForReadyRead(100)) {
            if (const auto d = DeviceAnnouncement::read(socket.receiveDatagram().data()))
                return d->macText;
        }
    }
    return {};
}

// Takes the list by value, so sorting leaves the caller's list alone. With an even count it picks
// the upper middle: four values give index 2.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int size = 256 * 1024;
    int rounds = 5;
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::printf("Usage: firmware_upgrade [--size BYTES] [--rounds N]\n"
                    "Upgrades a simulated device (calderbeam-sim from beside this program) over loopback with\n"
                    "a file of BYTES (default 262144), N times (default 5), each time next to a plain blocking\n"
                    "stop-and-wait loop, and prints both times and their ratio (aim: tool / plain <= 1.5).\n");
        return 0;
    }
    // Options are read in pairs from index 1, and unknown names are skipped. Rounds is held at 1
    // or more.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--size")
            size = args[i + 1].toInt();
        else if (args[i] == "--rounds")
            rounds = std::max(1, args[i + 1].toInt());
    }

    const quint16 port = freePortOnBoth();
    // Gives the simulated device's monitor reports a bound local destination. Nothing here reads
    // them.
    QUdpSocket monitorSink; // the simulated device also reports to a monitor; let it go nowhere harmful
    monitorSink.bind(Tool, 0);
    QProcess sim;
    sim.setProgram(QCoreApplication::applicationDirPath() + "/calderbeam-sim");
    sim.setArguments({"--devices", "1", "--monitor", QStringLiteral("127.0.0.1:%1").arg(monitorSink.localPort()),
                      "--info-interval", "0", "--report-interval", "3600000", "--tool-bind", Device.toString(),
                      "--tool-port", QString::number(port)});
    sim.start();
    if (!sim.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(sim.program()));
        return 1;
    }
    // The MAC learned here addresses every block and end message in both kinds of transfer.
    const QString mac = findDevice(port);
    if (mac.isEmpty()) {
        std::fprintf(stderr, "the simulated device does not answer\n");
        sim.kill();
        return 1;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("qx4702.bin");
    QByteArray file(size, '\0');
    // A fixed seed gives the same file contents on every run, so results from different runs
    // compare.
    QRandomGenerator random(12);
    for (char &c : file)
        c = char(random.generate() & 0xFF);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(file);
    out.close();

    // The block count rounds up: 1000 bytes give 8 blocks.
    std::printf("firmware upgrade of %d bytes (%d blocks) to a simulated device over loopback, %d rounds\n", size,
                (size + 127) / 128, rounds);
    QList<qint64> plain, tool;
    bool allOk = true;
    // Each round runs the plain loop first and then the tool, on the same port. A single failure
    // clears allOk for the whole run.
    for (int round = 0; round < rounds; ++round) {
        bool ok = false;
        plain << plainLoop(mac, file, port, &ok);
        allOk = allOk && ok;
        tool << toolTransfer(mac, path, port, &ok);
        allOk = allOk && ok;
        std::printf("  round %d: plain loop %lld ms, tool %lld ms\n", round + 1, plain.last(), tool.last());
    }
    const qint64 p = median(plain), t = median(tool);
    // Exchanges count the blocks plus the end message, so 256 KB gives 2049. A zero median prints
    // 0 instead of dividing by it.
    std::printf("median: plain loop %lld ms (%.0f exchanges/s), tool %lld ms (%.0f exchanges/s); tool / plain = %.2f "
                "(aim: at most 1.5)\n",
                p, p ? ((size + 127) / 128 + 1) * 1000.0 / p : 0.0, t, t ? ((size + 127) / 128 + 1) * 1000.0 / t : 0.0,
                p ? double(t) / double(p) : 0.0);
    if (!allOk)
        std::printf("some transfers failed: the figures do not count\n");
    sim.terminate();
    sim.waitForFinished(3000);
    // The exit code is 1 when any transfer failed.
    return allOk ? 0 : 1;
}
