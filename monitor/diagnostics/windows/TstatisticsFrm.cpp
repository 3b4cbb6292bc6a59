/*
 * Builds and runs the port statistics window of one device. The first show starts a 50 ms
 * single-shot timer, so the creator can set Mac, DeviceSlot and DeviceLabel first; the timer then
 * makes the columns, starts the port configuration chain and starts the 2 s refresh. Each refresh
 * reads every port's keys from the engine's detail store, creates or updates one tree line per
 * port, and reports the port's state to the engine. Buttons queue engine requests, or call the
 * scope and history openers set from outside. Closing stops the timers and the chain and releases
 * the engine's statistics slot.
 */
#include "monitor/diagnostics/windows/TstatisticsFrm.h"

#include "common/Prompter.h"
#include "monitor/core/Engine.h"
#include "monitor/core/RequestFrame.h"
#include "monitor/diagnostics/windows/PortImageList.h"
#include "monitor/organisation/windows/MdiChild.h"
#include "monitor/organisation/windows/ReportList.h"

#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The order must match the Column enum, one caption per column from PortColumn to ResetColumn
// (eight in all).
const QStringList Captions = {"Port",   "Name",           "Tx Bytes",      "Rx Bytes",
                              "Parity", "Framming Error", "Overrun Error", "Reset Count"};

// DeviceDetail.ini keys of one port, built once: the refresh reads 128 of them.
struct PortKeys {
    QString nn;
    QString protocol;
    // Index c is written to column TxColumn + c in refresh, so this order must follow the Tx, Rx,
    // Parity, Framing, Overrun, Reset columns.
    QString counter[6]; // TX, RX, PE, FE, OE, RS
    QString led;
};
const PortKeys &keysOf(int port)
{
    // There are 17 entries so that a port number indexes its entry directly; entry 0 is never
    // filled. The function-local static is built on the first call only.
    static const std::array<PortKeys, 17> keys = [] {
        std::array<PortKeys, 17> made;
        const char *const counters[] = {"TX", "RX", "PE", "FE", "OE", "RS"};
        for (int p = 1; p <= 16; ++p) {
            PortKeys &k = made[size_t(p)];
            // Port 3 gives "03", so its keys are "PORT_03_PROTOCOL", "PORT_COUNT_TX_03" and
            // "PORT_LED_03".
            k.nn = QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
            k.protocol = "PORT_" + k.nn + "_PROTOCOL";
            for (int c = 0; c < 6; ++c)
                k.counter[c] = QStringLiteral("PORT_COUNT_%1_").arg(counters[c]) + k.nn;
            k.led = "PORT_LED_" + k.nn;
        }
        return made;
    }();
    // Out-of-range ports are clamped: 0 reads port 1's keys and 20 reads port 16's.
    return keys[size_t(qBound(1, port, 16))];
}

// A `Ports` cell as a number of ports: blank or not a number counts as 0.
int portCount(const QString &cell)
{
    bool ok = false;
    // " 8 " gives 8. A negative number is passed through, and callers treat any count of 0 or less
    // as no ports.
    const int n = cell.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

TstatisticsFrm::TstatisticsFrm(Engine &engine, QWidget *parent) : QWidget(parent), m_engine(engine)
{
    setObjectName("statisticsFrm");
    resize(700, 300);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE2, 0xE2, 0xE2)); // 14869218
    setPalette(pal);

    Panel1 = MdiChild::toolPanel(this);
    // Lays the buttons out left to right, 73 wide with 8 between them, so they start at 8, 89,
    // 170, 251 and 332.
    int left = 8;
    auto button = [this, &left](const QString &caption, void (TstatisticsFrm::*slot)()) {
        QPushButton *b = MdiChild::toolButton(Panel1, caption, left, 73);
        left += 73 + 8;
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    sButton6 = button("Clear all", &TstatisticsFrm::sButton6Click);
    sButton7 = button("Clear port", &TstatisticsFrm::sButton7Click);
    sButton8 = button("Scope", &TstatisticsFrm::sButton8Click);
    sButton1 = button("Reset", &TstatisticsFrm::sButton1Click);
    sButton9 = button("History", &TstatisticsFrm::sButton9Click);
    // This runs after the buttons exist, because both setters enable or disable their button;
    // Scope and History start disabled.
    setScopeOpener(nullptr);
    setHistoryOpener(nullptr);

    sListView1 = new QTreeWidget(this);
    sListView1->setObjectName("sListView1");
    ReportList::setUp(sListView1, "Ports");
    connect(sListView1, &QTreeWidget::itemSelectionChanged, this, &TstatisticsFrm::selectionChanged);

    MdiChild::layOut(this, Panel1, sListView1);

    Timer1.setSingleShot(true);
    Timer1.setInterval(50);
    connect(&Timer1, &QTimer::timeout, this, &TstatisticsFrm::Timer1Timer);
    Timer2.setInterval(2000);
    connect(&Timer2, &QTimer::timeout, this, &TstatisticsFrm::Timer2Timer);
    // The chain calls back here to send each request and to report a port that was not answered.
    PortChain.ask = [this](int port) { return requestPort(port); };
    PortChain.unanswered = [this](int port) { portUnanswered(port); };
}

TstatisticsFrm::~TstatisticsFrm()
{
    // Both the destructor and closeEvent release the slot, so a window destroyed without a close
    // event still gives its slot back.
    m_engine.closeStatisticsSlot(this);
}

void TstatisticsFrm::setScopeOpener(std::function<void(TstatisticsFrm &, const QString &)> opener)
{
    openScope = std::move(opener);
    sButton8->setEnabled(bool(openScope));
    // The tooltip explains the disabled button and is cleared again once an opener is set.
    sButton8->setToolTip(openScope ? QString() : QStringLiteral("The scope window is not available in this version."));
}

void TstatisticsFrm::setHistoryOpener(std::function<void(TstatisticsFrm &, const QList<int> &)> opener)
{
    openHistory = std::move(opener);
    sButton9->setEnabled(bool(openHistory));
}

void TstatisticsFrm::sButton9Click()
{
    if (!openHistory)
        return;
    QList<int> ports;
    // Captions such as "03" become 3. An empty selection passes an empty list.
    for (const QString &caption : selectedPorts())
        ports.append(caption.toInt());
    openHistory(*this, ports);
}

void TstatisticsFrm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The creator sets the fields after the window is shown; the work that needs
    // them starts from the timer.
    if (!m_opened)
        Timer1.start();
}

void TstatisticsFrm::Timer1Timer()
{
    Timer1.stop();
    // m_opened makes the setup run only once, even if the window is hidden and shown again.
    if (m_opened)
        return;
    m_opened = true;
    ReportList::makeColumns(sListView1, Captions);
    startPortChain();
    Timer2.start();
}

void TstatisticsFrm::Timer2Timer()
{
    // The timer is stopped during the refresh and restarted after it, so the next refresh starts 2
    // s after this one ends.
    Timer2.stop();
    refresh();
    Timer2.start();
}

void TstatisticsFrm::startPortChain()
{
    const int row = m_engine.deviceTable().findRowByMac(Mac);
    // Without a row no port would ever answer, so the chain is stopped to end collectingDetails().
    if (row < 0)
        return PortChain.stop(); // nobody would ever answer; the flag must not hold others back
    DeviceRow = row;
    // A device has at most 16 ports; a larger count would ask for ports nobody has.
    MaxPorts = qMin(16, portCount(m_engine.deviceTable().cell(row, DeviceTable::Ports)));
    if (MaxPorts <= 0) {
        PortChain.stop();
        m_engine.prompter().message(Prompter::Box::Plain, "statistics window Request fail. <Max port count = 0>");
        return;
    }
    PortChain.start(MaxPorts);
}

bool TstatisticsFrm::requestPort(int port)
{
    // Any result other than Queued ends the whole chain, not just this port.
    if (m_engine.requestPortConfiguration(DeviceRow, port) != Engine::RequestResult::Queued) {
        PortChain.stop();
        m_engine.prompter().message(Prompter::Box::Plain, "Configuration request fail!!");
        return false;
    }
    return true;
}

void TstatisticsFrm::AnswerTimerTimer()
{
    PortChain.answerTimerTimeout();
}

void TstatisticsFrm::portUnanswered(int port)
{
    m_engine.log(QStringLiteral("statistics window port configuration not answered. Mac<%1>,port<%2>")
                     .arg(Mac, PortText::argumentForPort(port)));
}

void TstatisticsFrm::portConfigArrived(int port)
{
    if (!PortChain.running())
        return;
    // An empty PortConfig cell means the answer was not stored. Nothing counts as answered, so the
    // chain's answer timer decides what happens next.
    if (m_engine.deviceTable().cell(DeviceRow, DeviceTable::PortConfig).isEmpty()) {
        m_engine.log("msgPortNameEvent() port detail info recevied error.");
        return;
    }
    // A late answer for another port is stored, but does not stand for the one asked for.
    if (!PortChain.answered(port)) {
        m_engine.log(QStringLiteral("statistics window port configuration for port<%1>, asked for <%2>.")
                         .arg(PortText::argumentForPort(port), PortText::argumentForPort(PortChain.askedPort())));
        return;
    }
    // Once every port has answered, the 2 s refresh is restarted if it is not running.
    if (PortChain.received() == MaxPorts && !Timer2.isActive())
        Timer2.start();
}

void TstatisticsFrm::setIcon(QTreeWidgetItem *line, int icon)
{
    // The icon number is kept in UserRole, so an unchanged icon is not set again on each refresh.
    if (line->data(PortColumn, Qt::UserRole) == icon)
        return;
    line->setIcon(PortColumn, PortImageList::icon(icon));
    line->setData(PortColumn, Qt::UserRole, icon);
}

void TstatisticsFrm::refresh()
{
    // No refresh happens while the engine's tree update is not running.
    if (!m_engine.treeUpdateRunning())
        return;
    const int row = m_engine.deviceTable().findRowByMac(Mac);
    const int ports = qMin(16, row < 0 ? 0 : portCount(m_engine.deviceTable().cell(row, DeviceTable::Ports)));
    if (ports <= 0)
        return;
    // While the list is empty, every port gets a new line and any stored pointers in m_lineOfPort
    // are ignored.
    const bool wasEmpty = sListView1->topLevelItemCount() == 0;
    for (int p = 1; p <= ports; ++p) {
        const PortKeys &k = keysOf(p);
        QString values[ColumnCount];
        values[PortColumn] = k.nn;
        values[NameColumn] = m_engine.detail().read(Mac, k.protocol);
        for (int c = 0; c < 6; ++c) {
            const QString v = m_engine.detail().read(Mac, k.counter[c]);
            // A blank counter is shown as 0.
            values[TxColumn + c] = v.isEmpty() ? QStringLiteral("0") : v;
        }
        const int icon = PortImageList::forLed(m_engine.detail().read(Mac, k.led));
        QTreeWidgetItem *line = wasEmpty ? nullptr : m_lineOfPort[size_t(p)];
        if (!line) {
            line = new QTreeWidgetItem(sListView1);
            for (int c = 0; c < ColumnCount; ++c)
                line->setTextAlignment(c, Qt::AlignCenter);
            m_lineOfPort[size_t(p)] = line;
        } else {
            // Only lines that already existed report to the engine, and they report on every
            // refresh, not only when the state changes.
            announce(p, icon);
        }
        setIcon(line, icon);
        for (int c = 0; c < ColumnCount; ++c)
            ReportList::setText(line, c, values[c]);
    }
}

void TstatisticsFrm::announce(int port, int icon)
{
    // A Connected icon maps to Connected and a Closed icon to Closed; every other icon maps to
    // Other.
    const Engine::PortShown shown = icon == PortImageList::Connected ? Engine::PortShown::Connected
        : icon == PortImageList::Closed                              ? Engine::PortShown::Closed
                                                                     : Engine::PortShown::Other;
    m_engine.announcePortShown(DeviceSlot, port, shown);
}

void TstatisticsFrm::deviceFailed(const QString &mac)
{
    for (QTreeWidgetItem *line : lines()) {
        // Every line is marked closed under the given mac, using its "01".."16" caption.
        m_engine.markPortClosed(mac, line->text(PortColumn));
        setIcon(line, PortImageList::Closed);
    }
}

QList<QTreeWidgetItem *> TstatisticsFrm::lines() const
{
    return ReportList::items(sListView1);
}

QStringList TstatisticsFrm::selectedPorts() const
{
    QStringList out;
    for (QTreeWidgetItem *line : lines())
        if (line->isSelected())
            out << line->text(PortColumn);
    return out;
}

QString TstatisticsFrm::selectedPort() const
{
    return SelectedItem ? SelectedItem->text(PortColumn) : QString();
}

void TstatisticsFrm::selectionChanged()
{
    // The line the scope would show is the one selected line: a line that was just
    // deselected never stands for it.
    const QList<QTreeWidgetItem *> selected = sListView1->selectedItems();
    // Only a selection of exactly one line moves SelectedItem. With none or several lines
    // selected, the previous line stays.
    if (selected.size() == 1)
        SelectedItem = selected.first();
}

QStringList TstatisticsFrm::selectionOrMessage() const
{
    const QStringList ports = selectedPorts();
    // Shows the message but still returns the empty list, so callers must check it.
    if (ports.isEmpty())
        m_engine.prompter().message(Prompter::Box::Plain, "port not selected");
    return ports;
}

void TstatisticsFrm::sButton6Click()
{
    if (m_engine.prompter().confirm("Clear all port info. ?"))
        clearRequest(0);
}

void TstatisticsFrm::sButton7Click()
{
    const QStringList ports = selectionOrMessage();
    if (ports.isEmpty() || !m_engine.prompter().confirm("Selected ports info. clear ?"))
        return;
    // A failure box runs the event loop, in which this window may close and go.
    const QPointer<TstatisticsFrm> self(this);
    for (const QString &port : ports) {
        // The guard is checked before each request, because the previous one may have shown a box.
        if (!self)
            return;
        clearRequest(port.toInt());
    }
}

void TstatisticsFrm::clearRequest(int port)
{
    Prompter &prompter = m_engine.prompter();
    // With the server not active no request is queued, and the same failure text is shown.
    if (!m_engine.serverActive()) {
        prompter.message(Prompter::Box::Plain, "clear port request fail!!");
        return;
    }
    const int row = m_engine.deviceTable().findRowByMac(Mac);
    if (row < 0) {
        prompter.message(Prompter::Box::Plain, "Can not found device info.");
        return;
    }
    // The row is looked up again by Mac for each request. Ports up to 16 fit in the byte.
    if (m_engine.queueRequestAt(row, Command::CountersClear, quint8(port)) != Engine::RequestResult::Queued) {
        prompter.message(Prompter::Box::Plain, "clear port request fail!!");
        return;
    }
    // The log uses the socket record at the same index as the device table row.
    const TBindArray &record = m_engine.sockets().at(row);
    m_engine.log(QStringLiteral("port clear request.  CMD=<40> Port=<%1> Mac<%2>,ip<%3:%4>")
                     .arg(PortText::argumentForPort(port), Mac, record.PeerIp)
                     .arg(record.PeerPort));
}

void TstatisticsFrm::sButton1Click()
{
    const QStringList ports = selectionOrMessage();
    if (ports.isEmpty() || !m_engine.prompter().confirm("Selected ports reset ?"))
        return;
    // Uses the same guard as Clear port, for the same reason.
    const QPointer<TstatisticsFrm> self(this);
    for (const QString &port : ports) {
        if (!self)
            return;
        resetRequest(port.toInt());
    }
}

void TstatisticsFrm::resetRequest(int port)
{
    // Unlike a clear request, a reset is queued at DeviceSlot, the index set by the creator.
    if (m_engine.queueRequestAt(DeviceSlot, Command::PortReset, quint8(port)) != Engine::RequestResult::Queued) {
        m_engine.prompter().message(Prompter::Box::Plain, "Reset request fail!!");
        return;
    }
    const TBindArray &record = m_engine.sockets().at(DeviceSlot);
    m_engine.log(QStringLiteral("<%1> Port reset request.  CMD=<30> ip<%2:%3>")
                     .arg(PortText::argumentForPort(port), record.PeerIp)
                     .arg(record.PeerPort));
    // The monitor counts the resets it asked for; the device does not report them.
    m_engine.countResetRequest(record.Mac.isEmpty() ? Mac : record.Mac, port);
}

void TstatisticsFrm::sButton8Click()
{
    const QStringList ports = selectedPorts();
    // Scope needs exactly one selected line, and SelectedItem must be set as well.
    if (ports.size() >= 2) {
        m_engine.prompter().message(Prompter::Box::Warning, "Too many ports selected.");
        return;
    }
    if (ports.isEmpty() || !SelectedItem) {
        m_engine.prompter().message(Prompter::Box::Plain, "port not selected");
        return;
    }
    // For example, label "Gate" and port "03" give "Scope Gate/03".
    const QString caption = QStringLiteral("Scope %1/%2").arg(DeviceLabel, selectedPort());
    if (openScope)
        openScope(*this, caption);
}

QString TstatisticsFrm::caption() const
{
    // These act on the MDI frame holding this widget, which carries the title and the window
    // state.
    return MdiChild::frame(this)->windowTitle();
}

bool TstatisticsFrm::isMinimized() const
{
    return MdiChild::frame(this)->isMinimized();
}

void TstatisticsFrm::restore()
{
    MdiChild::frame(this)->showNormal();
}

void TstatisticsFrm::closeRequest()
{
    MdiChild::frame(this)->close();
}

void TstatisticsFrm::closeEvent(QCloseEvent *event)
{
    // Timers and the chain stop before the slot is released, so no callback reaches the engine for
    // this window afterwards.
    Timer1.stop();
    Timer2.stop();
    PortChain.stop();
    m_engine.closeStatisticsSlot(this);
    event->accept();
}
