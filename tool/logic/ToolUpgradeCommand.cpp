// `tolvenic upgrade`: the firmware transfer on the tool's socket, without a window.
#include "tool/logic/FirmwareOverSocket.h"
#include "tool/logic/FirmwareTransfer.h"
#include "tool/logic/ToolCommandLine.h"
#include "tool/logic/StatusLine.h"
#include "tool/logic/ToolSocket.h"
#include "tool/logic/UpgradeProgress.h"

#include <QEventLoop>
#include <QFile>
#include <QTextStream>

#include <unistd.h>

int ToolCommandLine::runUpgrade(const Command &command, QTextStream &out, QTextStream &err)
{
    ToolSocket socket(command.network);
    FirmwareTransfer transfer(FirmwareOverSocket::broadcastOn(socket));
    transfer.setBlockWaitMs(command.blockWaitMs);
    transfer.setCompletionWaitMs(command.completionWaitMs);
    FirmwareOverSocket::takeAnswersFrom(socket, transfer);

    // The bar is drawn only when the error stream is a terminal; otherwise progress is printed as
    // lines.
    UpgradeProgress progress(err, StatusLine::isTerminal(err));
    // Connections use the transfer as context, so they end when the transfer does.
    QObject::connect(&transfer, &FirmwareTransfer::progress, &transfer,
                     [&progress](qint64 bytes, qint64 size) { progress.acknowledged(bytes, size); });
    QObject::connect(&transfer, &FirmwareTransfer::waitingForCompletion, &transfer,
                     [&progress] { progress.waitingForCompletion(0); });
    QObject::connect(&transfer, &FirmwareTransfer::completionSecond, &transfer,
                     [&progress](int seconds) { progress.waitingForCompletion(seconds); });
    QEventLoop loop;
    QObject::connect(&transfer, &FirmwareTransfer::finished, &loop, &QEventLoop::quit);

    // A failed start is reported as bad arguments, like a file that cannot be read.
    if (!transfer.startFile(command.upgradeMac, command.upgradeFile)) {
        err << "tolvenic: " << transfer.errorString() << "\n";
        return BadArguments;
    }
    // The loop runs only while the transfer is still going: had it finished inside startFile,
    // finished would already have been sent and exec would never return.
    if (transfer.isRunning())
        loop.exec();
    // done ends the terminal line so that the result message starts on a line of its own.
    progress.done();
    socket.deactivate();

    // Every outcome other than these three exits with UpgradeFailed.
    switch (transfer.outcome()) {
    case FirmwareTransfer::Outcome::Succeeded:
        out << "Updating firmware was successful\n";
        return Ok;
    case FirmwareTransfer::Outcome::ReadError:
        err << "tolvenic: " << transfer.errorString() << "\n";
        return BadArguments;
    case FirmwareTransfer::Outcome::SendError:
        err << "tolvenic: " << transfer.errorString() << "\n";
        return NetworkError;
    default:
        err << "Updating firmware was failed: " << transfer.errorString() << "\n";
        return UpgradeFailed;
    }
}
