/*
 * Shows the stored traffic history of one device in two charts: bytes per second sent and received
 * for each checked port, and error counts. State-change markers sit along the time axis of both
 * charts. refresh turns the range box or the From/To edits, plus the checked ports, into a time
 * span, opens the history reader once, loads a HistoryPlot and calls draw, which rebuilds every
 * series and axis from that plot. Mouse moves over either chart pass through an event filter that
 * shows the values and any nearby event under the pointer, and Export writes the loaded plot as
 * CSV. A timer refreshes every minute while the range runs up to now.
 */
#include "monitor/diagnostics/windows/ThistoryFrm.h"

#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/TextFile.h"
#include "monitor/core/Engine.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One colour a port, the same in both charts; transmit solid, receive dashed.
QColor portColour(int port)
{
    // No pure red or green: those mark the state changes.
    static const QColor colours[] = {"#1f77b4", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#7f7f7f",
                                     "#bcbd22", "#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173", "#3182bd",
                                     "#e6550d", "#6b6ecf"};
    // Ports 1 to 16 take the sixteen colours in order. A higher port wraps around, so port 17
    // would share port 1's colour.
    return colours[(port - 1) % 16];
}

// Two digits with a leading zero, so port 3 reads "03" in list entries and series names alike.
QString portText(int port) { return QStringLiteral("%1").arg(port, 2, 10, QLatin1Char('0')); }

// A round step of at least `value` (1, 2, 2.5 or 5 times a power of ten), so the
// axis's ticks read well.
double niceStep(double value)
{
    // Zero or negative input, as from an empty chart, gets a step of 1; this also keeps log10 away
    // from zero.
    if (value <= 0)
        return 1;
    // This is the power of ten at or below value: 308.5 gives 100 and 0.3 gives 0.1. The first of
    // 1, 2, 2.5, 5 and 10 times it that reaches value wins, so 308.5 becomes 500 and 0.3 becomes
    // 0.5.
    const double magnitude = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (value <= step * magnitude)
            return step * magnitude;
    // Reached only if floating-point rounding puts value just above ten times its magnitude.
    return 10 * magnitude;
}

QChart *makeChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    // The port list's colours and the key below the charts say what is what: a legend
    // inside would take a line for every run of samples.
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

} // namespace

ThistoryFrm *ThistoryFrm::open(Engine &engine, Prompter &prompter, QWidget *owner, const QString &mac,
                               const QString &label, const QList<int> &ports)
{
    // Windows are matched among the owner's children by device MAC, so opening through here reuses
    // one window per device and owner. With no owner, nothing is searched and a new window opens
    // every time.
    if (owner)
        for (ThistoryFrm *existing : owner->findChildren<ThistoryFrm *>())
            if (existing->Mac == mac) {
                existing->showNormal();
                existing->raise();
                existing->activateWindow();
                return existing;
            }
    auto *window = new ThistoryFrm(engine, prompter, mac, label, ports, owner);
    // The window deletes itself on close, so a later search no longer finds it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // The constructor loads nothing; this first refresh fills the charts.
    window->refresh();
    return window;
}

ThistoryFrm::ThistoryFrm(Engine &engine, Prompter &prompter, const QString &mac, const QString &label,
                         const QList<int> &ports, QWidget *owner)
    : QWidget(owner, Qt::Window), Mac(mac), m_engine(engine), m_prompter(prompter), m_label(label)
{
    setObjectName("historyFrm");
    setWindowTitle(QStringLiteral("History %1").arg(label));
    resize(980, 640);

    RangeBox = new QComboBox(this);
    RangeBox->setObjectName("RangeBox");
    RangeBox->setAccessibleName("Range");
    // The order of these entries must match HistoryPlot::Range, because range() casts the current
    // index straight to that enum.
    RangeBox->addItems({"Last hour", "Last day", "Last week", "Last month", "Range"});
    FromEdit = new QDateTimeEdit(this);
    FromEdit->setObjectName("FromEdit");
    FromEdit->setAccessibleName("From");
    ToEdit = new QDateTimeEdit(this);
    ToEdit->setObjectName("ToEdit");
    ToEdit->setAccessibleName("To");
    for (QDateTimeEdit *edit : {FromEdit, ToEdit}) {
        edit->setDisplayFormat("yyyy-MM-dd HH:mm");
        edit->setCalendarPopup(true);
        // The edits stay disabled until rangeChanged sees the chosen range. Until then they hold
        // the last day up to now as a starting span.
        edit->setEnabled(false);
    }
    const QDateTime now = engine.clock().now();
    FromEdit->setDateTime(now.addDays(-1));
    ToEdit->setDateTime(now);
    RefreshButton = new QPushButton("Refresh", this);
    RefreshButton->setObjectName("RefreshButton");
    RefreshButton->setAccessibleName("Refresh");
    ExportButton = new QPushButton("Export CSV", this);
    ExportButton->setObjectName("ExportButton");
    ExportButton->setAccessibleName("Export CSV");

    auto *top = new QHBoxLayout;
    auto *fromLabel = new QLabel("From", this);
    fromLabel->setBuddy(FromEdit);
    auto *toLabel = new QLabel("To", this);
    toLabel->setBuddy(ToEdit);
    top->addWidget(RangeBox);
    top->addWidget(fromLabel);
    top->addWidget(FromEdit);
    top->addWidget(toLabel);
    top->addWidget(ToEdit);
    top->addWidget(RefreshButton);
    top->addStretch();
    top->addWidget(ExportButton);

    PortList = new QListWidget(this);
    PortList->setObjectName("PortList");
    PortList->setAccessibleName("Ports");
    PortList->setMaximumWidth(110);
    // When no ports are given, port 1 is checked so the charts have something to show from the
    // start.
    const QList<int> chosen = ports.isEmpty() ? QList<int>{1} : ports;
    // Row r holds port r + 1; chosenPorts relies on this order to turn checked rows back into port
    // numbers.
    for (int p = 1; p <= 16; ++p) {
        auto *item = new QListWidgetItem(QStringLiteral("Port %1").arg(portText(p)), PortList);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(chosen.contains(p) ? Qt::Checked : Qt::Unchecked);
        item->setForeground(portColour(p));
    }

    m_rateChart = makeChart("Bytes per second");
    m_errorChart = makeChart("Errors (parity + framing + overrun)");
    RateView = new QChartView(m_rateChart, this);
    RateView->setObjectName("RateView");
    RateView->setAccessibleName("Bytes per second");
    ErrorView = new QChartView(m_errorChart, this);
    ErrorView->setObjectName("ErrorView");
    ErrorView->setAccessibleName("Errors");
    for (QChartView *view : {RateView, ErrorView}) {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMouseTracking(true);
        view->viewport()->setMouseTracking(true);
        // Mouse tracking delivers moves without a button held. The filter sits on the viewport
        // because that is the widget that receives the mouse events.
        view->viewport()->installEventFilter(this);
    }

    KeyLabel = new QLabel(this);
    KeyLabel->setObjectName("KeyLabel");
    KeyLabel->setAccessibleName("Key");
    KeyLabel->setTextFormat(Qt::RichText);
    KeyLabel->setText("Ports in the colours of the list: transmit solid, receive dashed. On the time axis: "
                      "<span style=\"color:#d62728\">&#9650; down or closed</span>, "
                      "<span style=\"color:#2ca02c\">&#9679; up or connected</span>, "
                      "&#9632; started or counters cleared.");
    ValueLabel = new QLabel(this);
    ValueLabel->setObjectName("ValueLabel");
    ValueLabel->setAccessibleName("Value under the pointer");
    ValueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ValueLabel->setWordWrap(true);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setAccessibleName("History status");

    auto *charts = new QVBoxLayout;
    charts->addWidget(RateView, 3);
    charts->addWidget(ErrorView, 2);
    auto *middle = new QHBoxLayout;
    middle->addWidget(PortList);
    middle->addLayout(charts, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(KeyLabel);
    layout->addWidget(ValueLabel);
    layout->addWidget(StatusLabel);

    connect(RangeBox, &QComboBox::currentIndexChanged, this, &ThistoryFrm::rangeChanged);
    connect(RefreshButton, &QPushButton::clicked, this, &ThistoryFrm::refresh);
    connect(ExportButton, &QPushButton::clicked, this, &ThistoryFrm::ExportButtonClick);
    // This is connected after the items were created and checked, so building the list triggers no
    // refresh. Every later check or uncheck reloads the history.
    connect(PortList, &QListWidget::itemChanged, this, [this] { refresh(); });
    // One minute. rangeChanged stops the timer for a chosen range and restarts it otherwise; it
    // starts here while the first entry is current.
    RefreshTimer.setInterval(60000);
    connect(&RefreshTimer, &QTimer::timeout, this, &ThistoryFrm::RefreshTimerTimer);
    RefreshTimer.start();
}

ThistoryFrm::~ThistoryFrm() = default;

QList<int> ThistoryFrm::chosenPorts() const
{
    QList<int> ports;
    for (int row = 0; row < PortList->count(); ++row)
        if (PortList->item(row)->checkState() == Qt::Checked)
            ports.append(row + 1);
    return ports;
}

HistoryPlot::Range ThistoryFrm::range() const { return HistoryPlot::Range(RangeBox->currentIndex()); }

void ThistoryFrm::rangeChanged()
{
    const bool chosen = range() == HistoryPlot::Range::Chosen;
    FromEdit->setEnabled(chosen);
    ToEdit->setEnabled(chosen);
    // A range up to now moves on by itself; a chosen one stays as it is.
    if (chosen)
        RefreshTimer.stop();
    else
        RefreshTimer.start();
    refresh();
}

void ThistoryFrm::refresh()
{
    const qint64 now = m_engine.clock().now().toSecsSinceEpoch();
    const auto [from, to] = HistoryPlot::rangeOf(range(), now,
                                                 {FromEdit->dateTime().toSecsSinceEpoch(), ToEdit->dateTime().toSecsSinceEpoch()});
    // An empty or inverted span only reports itself and leaves the charts as they were; for
    // example, From 10:00 with To 09:00 stops here.
    if (from >= to) {
        StatusLabel->setText("The range ends before it begins.");
        return;
    }
    const QString path = HistoryReader::fileOf(m_engine.paths().dataFolder);
    // The reader opens on the first refresh and then stays open. If it cannot open, the plot is
    // reset and drawn, so the charts show empty axes instead of the last data, and the next
    // refresh tries again.
    if (!m_reader.isOpen() && !m_reader.open(path)) {
        m_plot = HistoryPlot();
        draw();
        StatusLabel->setText(QStringLiteral("No history to show: %1").arg(m_reader.error()));
        return;
    }
    // When loading fails, the charts are not redrawn and the status shows the plot's error.
    if (!m_plot.load(m_reader, Mac, chosenPorts(), from, to, now)) {
        StatusLabel->setText(QStringLiteral("The history could not be read: %1").arg(m_plot.error()));
        return;
    }
    draw();
    // Indexed by the plot's resolution, so that enum's order must be minute, hour, day for the
    // text to match.
    static const char *const by[] = {"by the minute", "by the hour", "by the day"};
    StatusLabel->setText(QStringLiteral("%1 to %2, %3: %4 samples, %5 events.")
                             .arg(QDateTime::fromSecsSinceEpoch(from).toString("yyyy-MM-dd HH:mm"),
                                  QDateTime::fromSecsSinceEpoch(to).toString("yyyy-MM-dd HH:mm"),
                                  by[int(m_plot.resolution())])
                             .arg(m_plot.samples().size())
                             .arg(m_plot.events().size()));
}

void ThistoryFrm::draw()
{
    for (QChart *chart : {m_rateChart, m_errorChart}) {
        chart->removeAllSeries();
        // A removed axis is handed back to us: delete it, or every redraw leaks two.
        for (QAbstractAxis *axis : chart->axes()) {
            chart->removeAxis(axis);
            delete axis;
        }
    }
    auto addAxes = [this](QChart *chart, double top, const QString &title) {
        auto *x = new QDateTimeAxis;
        x->setRange(QDateTime::fromSecsSinceEpoch(m_plot.from()), QDateTime::fromSecsSinceEpoch(m_plot.to()));
        // Spans over two days (172800 s) also show the date, because HH:mm alone would repeat.
        x->setFormat(m_plot.to() - m_plot.from() > 2 * 86400 ? "MM-dd HH:mm" : "HH:mm");
        x->setTickCount(7);
        auto *y = new QValueAxis;
        // About four round steps from zero; counts in whole steps.
        const bool counts = title == QLatin1String("errors");
        const double step = counts ? std::max(1.0, niceStep(top / 4)) : niceStep(top / 4);
        // For example, a top of 1234 B/s gives niceStep(308.5) = 500 and a range of 0 to 1500. An
        // error top of 2 gives 0.5, raised to 1, and a range of 0 to 2. A top of 0 still gives 0
        // to 1.
        y->setRange(0, std::max(step, std::ceil(top / step) * step));
        y->setTickType(QValueAxis::TicksDynamic);
        y->setTickAnchor(0);
        y->setTickInterval(step);
        // Two decimals appear only for fractional rate steps such as 0.5.
        y->setLabelFormat(counts || step >= 1 ? "%.0f" : "%.2f");
        y->setTitleText(title);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        return std::pair{x, y};
    };
    // Transmit and receive share one axis, so its top is the larger of the two.
    const double rateTop = std::max(m_plot.largest(HistoryPlot::Quantity::TransmitRate),
                                    m_plot.largest(HistoryPlot::Quantity::ReceiveRate));
    const auto [rateX, rateY] = addAxes(m_rateChart, rateTop, "B/s");
    const auto [errorX, errorY] = addAxes(m_errorChart, m_plot.largest(HistoryPlot::Quantity::Errors), "errors");

    // Each run of intervals is a line of its own.
    auto addLines = [](QChart *chart, QAbstractAxis *x, QAbstractAxis *y, const QList<QList<HistoryPlot::Point>> &runs,
                       const QString &name, const QPen &pen) {
        // A separate series for each run means no line is drawn across the time between two runs.
        for (const QList<HistoryPlot::Point> &run : runs) {
            auto *series = new QLineSeries;
            series->setName(name);
            series->setPen(pen);
            for (const HistoryPlot::Point &p : run)
                series->append(double(p.ms), p.value);
            // A single interval still shows, as a dot.
            series->setPointsVisible(run.size() == 1);
            chart->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
        }
    };
    for (int port : m_plot.ports()) {
        // Tx and Rx of one port share a colour and differ only by dash; the error line uses the
        // solid pen.
        QPen solid(portColour(port), 1.6);
        QPen dashed = solid;
        dashed.setStyle(Qt::DashLine);
        addLines(m_rateChart, rateX, rateY, m_plot.lines(port, HistoryPlot::Quantity::TransmitRate),
                 QStringLiteral("%1 Tx").arg(portText(port)), solid);
        addLines(m_rateChart, rateX, rateY, m_plot.lines(port, HistoryPlot::Quantity::ReceiveRate),
                 QStringLiteral("%1 Rx").arg(portText(port)), dashed);
        addLines(m_errorChart, errorX, errorY, m_plot.lines(port, HistoryPlot::Quantity::Errors),
                 QStringLiteral("%1").arg(portText(port)), solid);
    }

    // State changes on the time axis of both charts: down in red, up in green,
    // starts and clears in blue. Only the device's events and those of chosen ports.
    struct Mark {
        const char *name;
        QColor colour;
        QScatterSeries::MarkerShape shape;
        QStringList whats;
    };
    const Mark marks[] = {
        {"down / closed", QColor("#d62728"), QScatterSeries::MarkerShapeTriangle, {"failed", "closed", "not used", "unknown"}},
        {"up / connected", QColor("#2ca02c"), QScatterSeries::MarkerShapeCircle, {"up", "connected"}},
        {"started / cleared", QColor("#000000"), QScatterSeries::MarkerShapeRectangle, {"started", "cleared"}},
    };
    // These are added after the port lines, so chart->series().first() is a line when any port is
    // shown. Each chart gets three marker series even when they are empty.
    for (QChart *chart : {m_rateChart, m_errorChart}) {
        QAbstractAxis *x = chart == m_rateChart ? static_cast<QAbstractAxis *>(rateX) : errorX;
        QAbstractAxis *y = chart == m_rateChart ? static_cast<QAbstractAxis *>(rateY) : errorY;
        for (const Mark &mark : marks) {
            auto *series = new QScatterSeries;
            series->setName(QString::fromLatin1(mark.name));
            series->setColor(mark.colour);
            series->setBorderColor(mark.colour.darker());
            series->setMarkerSize(10);
            series->setMarkerShape(mark.shape);
            for (const History::Event &e : m_plot.events())
                if (mark.whats.contains(e.what) && (e.port == 0 || m_plot.ports().contains(e.port)))
                    series->append(double(e.time) * 1000, 0);
            chart->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
        }
    }
}

bool ThistoryFrm::eventFilter(QObject *watched, QEvent *event)
{
    // The move is only observed: the base filter's result is returned, so the view still handles
    // the event.
    if (event->type() == QEvent::MouseMove)
        for (QChartView *view : {RateView, ErrorView})
            if (watched == view->viewport())
                showValuesAt(view, static_cast<QMouseEvent *>(event)->position().toPoint());
    return QWidget::eventFilter(watched, event);
}

void ThistoryFrm::showValuesAt(QChartView *view, const QPoint &position)
{
    QChart *chart = view->chart();
    // Viewport coordinates go through the scene into chart coordinates, the space plotArea is
    // given in.
    const QPointF inChart = chart->mapFromScene(view->mapToScene(position));
    if (!chart->plotArea().contains(inChart) || chart->series().isEmpty()) {
        ValueLabel->clear();
        return;
    }
    // All series of a chart are attached to the same time axis, so the first one maps the
    // pointer's x to milliseconds for any of them. The empty check above matters only before the
    // first draw.
    const double ms = chart->mapToValue(inChart, chart->series().first()).x();
    // An event within a few pixels of the pointer is named with the values.
    const double msPerPixel = double(m_plot.to() - m_plot.from()) * 1000 / std::max(1.0, chart->plotArea().width());
    QStringList parts;
    const QString values = m_plot.valueAt(qint64(ms));
    if (!values.isEmpty())
        parts << values;
    const QString event = m_plot.eventNear(qint64(ms), qint64(6 * msPerPixel));
    if (!event.isEmpty())
        parts << event;
    // With neither values nor an event, the pointer's own time is shown followed by "no samples".
    ValueLabel->setText(parts.isEmpty() ? QDateTime::fromMSecsSinceEpoch(qint64(ms)).toString("yyyy-MM-dd HH:mm") + "  no samples"
                                        : parts.join("\n"));
}

void ThistoryFrm::ExportButtonClick()
{
    // Export writes whatever the loaded plot holds; with no samples there is nothing to write, and
    // the operator is told so.
    if (m_plot.samples().isEmpty()) {
        m_prompter.message(Prompter::Box::Information, "Nothing to export: no samples are shown.");
        return;
    }
    // The suggested file in the data folder is named from the MAC and the span's start as
    // yyyyMMdd-HHmm.
    const QString suggested = QDir(m_engine.paths().dataFolder)
                                  .filePath(QStringLiteral("History-%1-%2.csv")
                                                .arg(Mac, QDateTime::fromSecsSinceEpoch(m_plot.from()).toString("yyyyMMdd-HHmm")));
    const std::optional<QString> path = m_prompter.saveFileName("Export CSV", suggested, "CSV files (*.csv)");
    // A cancelled dialog or an empty name writes nothing.
    if (!path || path->isEmpty())
        return;
    QString error;
    // The whole CSV is written in one call. On failure the warning shows the path and the error
    // text on separate lines.
    if (!TextFile::writeBytesAtomic(*path, m_plot.csv(), &error))
        m_prompter.message(Prompter::Box::Warning, QStringLiteral("The CSV file could not be written:\r%1\r%2").arg(*path, error));
}
