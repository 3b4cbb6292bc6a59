#include "monitor/core/PortCounterTotals.h"
#include "monitor/diagnostics/windows/ThistoryFrm.h"
#include "monitor/history/HistoryRecorder.h"
#include "tests/monitor_windows/ChartPointer.h"
#include "tests/monitor_windows/Screenshot.h"
#include "tests/monitor_windows/WithSimulatorFixture.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

namespace {

// The simulated fleet reports every 20 ms; the monitor's clock moves 15 s each time
// the chosen device reports its first port, so an hour and a half of its traffic
// (random bytes, errors, ports closing and opening again) is kept in a few seconds.
class HistoryWithSimulator : public WithSimulator {
protected:
    int reportIntervalMs() const override { return 20; }
};

} // namespace

TEST_F(HistoryWithSimulator, AnHourAndAHalfOfTrafficIsKeptAndPlotted)
{
    clock.set(QDateTime(QDate(2026, 3, 10), QTime(10, 30)));
    PortCounterTotals totals(*engine);
    HistoryRecorder recorder(*engine, totals);
    ASSERT_TRUE(recorder.start());
    ASSERT_TRUE(waitForFleet()) << simOutput().toStdString();
    TreeNode *device = nodeOfModel("CB-1600");
    ASSERT_NE(device, nullptr);
    const QString label = device->text();
    const QString mac = label.mid(label.indexOf('<') + 1, 12);

    int rounds = 0;
    QObject::connect(&totals, &PortCounterTotals::advanced, [&](const QString &from, int port, const auto &, bool) {
        if (from != mac || port != 1)
            return;
        clock.advanceSeconds(15);
        recorder.MinuteTimerTimer();
        ++rounds;
    });
    constexpr int Minutes = 90;
    ASSERT_TRUE(e2e::waitFor([&] { return rounds >= Minutes * 4; }, 60000)) << rounds << " rounds";
    recorder.MinuteTimerTimer();

    ThistoryFrm *w = ThistoryFrm::open(*engine, prompter, window.get(), mac, label, {1, 2, 3});
    ASSERT_NE(w, nullptr);
    w->resize(1000, 660);
    w->refresh();
    const HistoryPlot &plot = w->plot();
    EXPECT_EQ(plot.resolution(), History::Resolution::Minute);
    // Each port reported in (nearly) every minute of the last hour.
    for (int port : {1, 2, 3}) {
        int samples = 0;
        for (const History::Sample &s : plot.samples())
            if (s.port == port) {
                ++samples;
                // Random traffic of at most 2400 bytes a report, four reports a minute;
                // a report or two more when the clock moved within the minute.
                EXPECT_LE(s.counts[PortCounters::TransmitBytes], 6u * 2400u) << "port " << port;
            }
        EXPECT_GE(samples, 55) << "port " << port;
    }
    EXPECT_FALSE(plot.events().isEmpty()) << "ports closed and opened again";
    // The pointer over 11:31, as the operator reads the values there.
    EXPECT_TRUE(waitForSettledPlot(w->RateView->chart()));
    movePointerAlong(w->RateView, 31.5 / 60.0);
    EXPECT_TRUE(w->ValueLabel->text().startsWith("2026-03-10 11:31  port 1: Tx ")) << qPrintable(w->ValueLabel->text());
    EXPECT_TRUE(saveScreenshot(*w, "history-window.png"));
    w->close();
}
