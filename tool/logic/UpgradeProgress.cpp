/*
 * Shows transfer progress either as a bar redrawn on one terminal line or, for a non-terminal
 * stream, as a plain line each time a new tenth is reached.
 */
#include "tool/logic/UpgradeProgress.h"

namespace {
constexpr int BarWidth = 30;
}

void UpgradeProgress::acknowledged(qint64 bytes, qint64 fileSize)
{
    if (fileSize <= 0)
        return;
    const int percent = int(bytes * 100 / fileSize);
    const QString figures = QStringLiteral("%1% (%2 of %3 bytes)").arg(percent, 3).arg(bytes).arg(fileSize);
    if (m_terminal) {
        // Example: 640 of 1280 bytes gives 50 % and 15 of 30 bar cells.
        const int filled = int(bytes * BarWidth / fileSize);
        m_line.draw(QStringLiteral("[%1%2] %3").arg(QString(filled, '#'), QString(BarWidth - filled, '.'), figures));
        return;
    }
    const int tenth = percent / 10;
    if (tenth <= m_lastTenth)
        return;
    m_lastTenth = tenth;
    // trimmed drops the padding that the width of 3 adds to the percentage.
    m_stream << figures.trimmed() << "\n";
    m_stream.flush();
}

void UpgradeProgress::waitingForCompletion(int seconds)
{
    if (m_terminal) {
        m_line.draw(seconds == 0 ? QStringLiteral("Waiting For Complete")
                          : QStringLiteral("Waiting For Complete (%1 s)").arg(seconds));
        return;
    }
    if (seconds == 0) {
        m_stream << "Waiting For Complete\n";
        m_stream.flush();
    }
}

void UpgradeProgress::done()
{
    if (m_terminal)
        m_line.finish();
}
