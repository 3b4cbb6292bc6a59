/*
 * Tests the per-device history window: opening it from the statistics window, plotting stored
 * per-port samples with gaps and event marks, reading values under the pointer, switching ranges,
 * and exporting the shown samples to CSV. The fixture pins the clock at noon, and writeHistory
 * fills the store in the engine's data folder with one hour of per-minute samples, so the counts
 * expected by the plotting and export tests follow from that loop. The helpers find chart series
 * by name; lines() can return several series under one name because a gap splits a port's line.
 */
#include "monitor/diagnostics/windows/ThistoryFrm.h"
#include "monitor/history/HistoryStore.h"
#include "tests/monitor_windows/ChartPointer.h"
#include "tests/monitor_windows/DeviceWindowsFixture.h"
#include "tests/monitor_windows/Screenshot.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QScatterSeries>
#include <QTest>

namespace {

class HistoryWindow : public DeviceWindowsTest {
protected:
    const Device boiler{.label = "Boiler-3<0011223344AA>", .mac = "0011223344AA", .ip = "127.0.0.7", .ports = "4"};
    const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));

    void SetUp() override
    {
        DeviceWindowsTest::SetUp();
        // Pinning the clock makes "the last hour" in the window line up with the timestamps
        // writeHistory stores.
        clock.set(now);
    }
    // The last hour of ports 1 and 2 by the minute, port 1 silent from 11:20 to 11:29,
    // and a few events.
    void writeHistory()
    {
        HistoryStore store(engine->paths().dataFolder + "/History.sqlite", 256LL << 20);
        ASSERT_TRUE(store.open(now.addSecs(-3 * 3600)));
        // m runs from -60 to -1, which is 60 minutes ending at 12:00.
        for (int m = -60; m < 0; ++m) {
            const qint64 t = now.addSecs(60 * m).toSecsSinceEpoch();
            HistoryStore::Batch batch;
            for (int port : {1, 2}) {
                // Port 1 is skipped for m from -40 to -31. That leaves port 1 with 50 samples and
                // port 2 with 60, 110 in all.
                if (port == 1 && m >= -40 && m < -30)
                    continue;
                History::Sample s;
                s.time = t;
                s.port = port;
                // Tx is 6000 × port bytes per minute, so port 1 shows 100 B/s and port 2 shows 200
                // B/s. Rx grows by 60 each minute; at m = -15 it is 3000 + 60 × 45 = 5700, which
                // is 95 B/s. Port 1 gets 4 errors only at m = -10.
                s.counts = {quint64(6000 * port), quint64(3000 + 60 * (m + 60)), 0, quint64(m == -10 ? 4 : 0), 0};
                s.state = 2;
                s.reports = 3;
                batch.samples.append({boiler.mac, s});
            }
            // Port 1 closes just before its gap and reconnects at the gap's end. The event with
            // port 0 is the device-wide failure, making 3 events in total.
            if (m == -41)
                batch.events.append({boiler.mac, {t + 30, 1, "closed"}});
            if (m == -30)
                batch.events.append({boiler.mac, {t, 1, "connected"}});
            if (m == -5)
                batch.events.append({boiler.mac, {t + 10, 0, "failed"}});
            // Each batch is stamped a minute after its samples.
            ASSERT_TRUE(store.write(batch, QDateTime::fromSecsSinceEpoch(t + 60)));
        }
    }
    static QList<QLineSeries *> lines(QChartView *view, const QString &name)
    {
        QList<QLineSeries *> out;
        for (QAbstractSeries *s : view->chart()->series())
            if (auto *line = qobject_cast<QLineSeries *>(s); line && s->type() == QAbstractSeries::SeriesTypeLine && s->name() == name)
                out.append(line);
        return out;
    }
    static QScatterSeries *marks(QChartView *view, const QString &name)
    {
        for (QAbstractSeries *s : view->chart()->series())
            if (s->type() == QAbstractSeries::SeriesTypeScatter && s->name() == name)
                return static_cast<QScatterSeries *>(s);
        return nullptr;
    }
};

} // namespace

TEST_F(HistoryWindow, TheStatisticsWindowsLastButtonOpensItForTheSelectedPorts)
{
    addDevice(boiler);
    TstatisticsFrm *stats = openStatistics(boiler);
    ASSERT_NE(stats, nullptr);
    stats->refresh();
    EXPECT_EQ(stats->sButton9->text(), "History");
    for (QPushButton *b : stats->Panel1->findChildren<QPushButton *>())
        EXPECT_LE(b->x(), stats->sButton9->x()) << "History is the last of the tool panel";
    EXPECT_TRUE(stats->sButton9->isEnabled()) << "the main window gives it the history window";
    for (QTreeWidgetItem *l : stats->lines())
        l->setSelected(l->text(0) == "02" || l->text(0) == "03");
    QTest::mouseClick(stats->sButton9, Qt::LeftButton);
    QList<ThistoryFrm *> opened = window->findChildren<ThistoryFrm *>();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0]->Mac, boiler.mac);
    EXPECT_EQ(opened[0]->windowTitle(), "History " + boiler.label);
    EXPECT_EQ(opened[0]->chosenPorts(), QList<int>({2, 3}));
    // This test writes no history, so the window can only report that there is none.
    EXPECT_TRUE(opened[0]->StatusLabel->text().startsWith("No history to show")) << qPrintable(opened[0]->StatusLabel->text());
    // Asked again, the open one comes forward.
    stats->sButton9Click();
    EXPECT_EQ(window->findChildren<ThistoryFrm *>().size(), 1);
    opened[0]->close();
}

TEST_F(HistoryWindow, PlotsTheChosenPortsWithGapsEventsAndTheValueUnderThePointer)
{
    writeHistory();
    ThistoryFrm w(*engine, prompter, boiler.mac, boiler.label, {1, 2});
    w.show();
    w.refresh();
    expectAccessibleNames(&w);
    const QList<QWidget *> controls{w.RangeBox, w.FromEdit, w.ToEdit, w.RateView, w.ErrorView};
    for (QWidget *control : controls)
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    EXPECT_EQ(w.plot().resolution(), History::Resolution::Minute);
    EXPECT_EQ(w.plot().samples().size(), 50 + 60);
    EXPECT_TRUE(w.StatusLabel->text().contains("by the minute: 110 samples, 3 events")) << qPrintable(w.StatusLabel->text());

    // Port 1's silence is a gap: two lines, not a slope across it.
    const QList<QLineSeries *> tx1 = lines(w.RateView, "01 Tx");
    ASSERT_EQ(tx1.size(), 2);
    EXPECT_EQ(tx1[0]->count() + tx1[1]->count(), 50);
    EXPECT_DOUBLE_EQ(tx1[0]->at(0).y(), 100.0) << "6000 bytes in a minute";
    ASSERT_EQ(lines(w.RateView, "02 Rx").size(), 1);
    ASSERT_EQ(lines(w.ErrorView, "01").size(), 2);
    // Events on the time axis: the port's close and the device's failure in red.
    ASSERT_NE(marks(w.RateView, "down / closed"), nullptr);
    // Two marks: port 1's close and the device's failure.
    EXPECT_EQ(marks(w.RateView, "down / closed")->count(), 2);
    EXPECT_EQ(marks(w.RateView, "up / connected")->count(), 1);
    EXPECT_EQ(marks(w.RateView, "down / closed")->at(0).y(), 0.0);

    // The value under the pointer at 11:45:30, three quarters and a bit along the last hour.
    ASSERT_TRUE(waitForSettledPlot(w.RateView->chart())) << "the chart is laid out";
    // 45.5/60 of the hour from 11:00 is 11:45:30. Shown to the minute, that is now minus 15
    // minutes.
    movePointerAlong(w.RateView, 45.5 / 60.0);
    EXPECT_TRUE(w.ValueLabel->text().startsWith(now.addSecs(-15 * 60).toString("yyyy-MM-dd HH:mm")))
        << qPrintable(w.ValueLabel->text());
    EXPECT_TRUE(w.ValueLabel->text().contains("port 1: Tx 100.0 B/s, Rx 95.0 B/s, errors 0")) << qPrintable(w.ValueLabel->text());
    EXPECT_TRUE(w.ValueLabel->text().contains("port 2: Tx 200.0 B/s")) << qPrintable(w.ValueLabel->text());
    saveScreenshot(w, "history-window-test.png");

    // Only port 2: port 1's lines and its own events go.
    w.PortList->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(lines(w.RateView, "01 Tx").isEmpty());
    EXPECT_EQ(w.plot().samples().size(), 60);
    EXPECT_EQ(marks(w.RateView, "down / closed")->count(), 1) << "the device's failure stays";

    // A month is read by the hour.
    w.RangeBox->setCurrentIndex(int(HistoryPlot::Range::LastMonth));
    EXPECT_EQ(w.plot().resolution(), History::Resolution::Hour);
    // The hour of per-minute data folds into a single hourly sample for port 2.
    EXPECT_EQ(w.plot().samples().size(), 1);
    EXPECT_FALSE(w.FromEdit->isEnabled());
    w.RangeBox->setCurrentIndex(int(HistoryPlot::Range::Chosen));
    EXPECT_TRUE(w.FromEdit->isEnabled());
    EXPECT_FALSE(w.RefreshTimer.isActive()) << "a chosen range does not move";
}

TEST_F(HistoryWindow, ExportCsvWritesWhatIsShownWithAHeaderAndIsoTimes)
{
    writeHistory();
    ThistoryFrm w(*engine, prompter, boiler.mac, boiler.label, {2});
    w.show();
    w.refresh();
    const QString path = dir.file("export.csv");
    prompter.fileAnswers.enqueue(path);
    QTest::mouseClick(w.ExportButton, Qt::LeftButton);
    ASSERT_EQ(prompter.texts("save").size(), 1);
    const QList<QByteArray> rows = dir.read("export.csv").split('\n');
    // The 62 parts are one header, 60 data rows, and the empty piece after the final newline. The
    // trailing \r shows the rows end in CRLF.
    ASSERT_EQ(rows.size(), 62); // header, 60 minutes, the end
    EXPECT_EQ(rows[0], "time,port,seconds,tx_bytes,rx_bytes,parity_errors,framing_errors,overrun_errors,"
                       "tx_bytes_per_second,rx_bytes_per_second,state,reports\r");
    const QList<QByteArray> first = rows[1].split(',');
    EXPECT_EQ(QDateTime::fromString(QString::fromUtf8(first[0]), Qt::ISODate), now.addSecs(-3600));
    EXPECT_EQ(first[1], "2");
    // Port 2 sends 6000 × 2 = 12000 tx bytes each minute.
    EXPECT_EQ(first[3], "12000");

    // Nothing shown, nothing to write.
    w.PortList->item(1)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(w.ExportButton, Qt::LeftButton);
    EXPECT_EQ(prompter.messages().last(), "Nothing to export: no samples are shown.");
}
