/*
 * Shows one device's information text and the configuration of each of its ports, and saves both
 * as a text file. showFor stores the caption and MAC as pending; showEvent takes them and either
 * starts the sequence at once or polls every 100 ms until no statistics window is collecting. The
 * sequence queues a device information request; its answer triggers PortChain to ask for each port
 * in turn through requestPort. Answers reach the text box through deviceInfoArrived and the grid
 * through portConfigArrived. A refused request or an unanswered question ends the sequence through
 * fail(), and closing stops the chain without destroying the window.
 */
#include "monitor/organisation/windows/TfrmConfiguration.h"

#include "common/Prompter.h"
#include "common/TextFile.h"
#include "common/VisibleText.h"
#include "common/widgets/VisibleTextDelegate.h"
#include "monitor/core/Engine.h"
#include "monitor/core/ItemText.h"
#include "monitor/core/RequestFrame.h"
#include "monitor/organisation/ConfigurationExport.h"
#include "monitor/organisation/DeviceInfoLines.h"
#include "monitor/organisation/ExportFileName.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

TfrmConfiguration::TfrmConfiguration(Engine &engine, QWidget *parent) : QWidget(parent, Qt::Window), m_engine(engine)
{
    setObjectName("frmConfiguration");
    setWindowTitle("Configuration");
    resize(873, 588);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(226, 226, 226));
    setPalette(pal);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(27);
    btnRefresh = new QPushButton("Refresh", Panel1);
    btnRefresh->setGeometry(11, 3, 75, 21);
    btnSave = new QPushButton("Save", Panel1);
    btnSave->setGeometry(91, 3, 75, 21);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmConfiguration::btnRefreshClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmConfiguration::btnSaveClick);

    sRichEdit1 = new QTextEdit(this);
    sRichEdit1->setObjectName("sRichEdit1");
    sRichEdit1->setAccessibleName("Device information");
    sRichEdit1->setReadOnly(true);
    sRichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    sRichEdit1->setAcceptRichText(false);
    sRichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sRichEdit1->setFixedHeight(260);

    AdvStringGrid1 = new QTableWidget(this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setAccessibleName("Port configuration");
    AdvStringGrid1->horizontalHeader()->setAccessibleName("Port configuration keys");
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->setItemDelegate(new VisibleTextDelegate(AdvStringGrid1));
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->verticalHeader()->setDefaultSectionSize(20);
    AdvStringGrid1->horizontalHeader()->setDefaultSectionSize(101);
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QFont headerFont("Tahoma");
    headerFont.setBold(true);
    AdvStringGrid1->horizontalHeader()->setFont(headerFont);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(sRichEdit1);
    layout->addWidget(AdvStringGrid1, 1);

    WaitTimer.setInterval(100);
    connect(&WaitTimer, &QTimer::timeout, this, &TfrmConfiguration::WaitTimerTimer);
    // The chain calls this for each port it wants. A false return means the request was refused
    // and fail() has already stopped the chain.
    PortChain.ask = [this](int port) { return requestPort(port); };
    // Runs when a question gets no answer within AnswerTimeoutMs: it logs the MAC and port, then
    // ends the sequence with a box.
    PortChain.unanswered = [this](int port) {
        m_engine.log(QStringLiteral("device Configuration not answered. Mac<%1>,port<%2>")
                         .arg(deviceMac, PortText::argumentForPort(port)));
        fail();
    };
    hide();
}

void TfrmConfiguration::showFor(const QString &caption, const QString &mac)
{
    // A visible window keeps its current device and sequence; the new caption and MAC are dropped.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // Held as pending until showEvent runs, which is where the sequence actually starts.
    m_pendingCaption = caption;
    m_pendingMac = mac;
    // Centred on the window that opened it, as a dialog would be.
    if (QWidget *top = parentWidget() ? parentWidget()->window() : nullptr)
        move(top->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void TfrmConfiguration::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show without a pending MAC, such as one not made through showFor, leaves the previous
    // contents and starts nothing.
    if (m_pendingMac.isEmpty())
        return;
    setWindowTitle(m_pendingCaption);
    deviceMac = m_pendingMac;
    // Cleared so that only the first showEvent after showFor starts a sequence.
    m_pendingMac.clear();
    headerBuilt = false;
    // Statistics windows also collect port answers, so the sequence waits while any of them is
    // doing so.
    if (statisticsCollecting())
        WaitTimer.start();
    else
        startSequence();
}

void TfrmConfiguration::closeEvent(QCloseEvent *event)
{
    // The operator no longer looks at this device: its sequence ends here, so a
    // closed window reports no failure later, and the device's own reports are no
    // longer held back for it. Showing the window again starts a new sequence.
    WaitTimer.stop();
    if (PortChain.running())
        m_engine.log(QStringLiteral("device Configuration closed before it was complete. Mac<%1>").arg(deviceMac));
    PortChain.stop();
    event->accept(); // only hides: the window lives as long as the program
}

bool TfrmConfiguration::statisticsCollecting() const
{
    // Any occupied slot whose window reports collectingDetails is enough to make this true.
    for (int i = 0; i < WindowSlots<StatisticsLink>::Size; ++i)
        if (StatisticsLink *window = m_engine.statisticsSlots().at(i); window && window->collectingDetails())
            return true;
    return false;
}

void TfrmConfiguration::WaitTimerTimer()
{
    if (statisticsCollecting())
        return;
    WaitTimer.stop();
    startSequence();
}

void TfrmConfiguration::btnRefreshClick()
{
    if (!deviceMac.isEmpty())
        startSequence();
}

void TfrmConfiguration::startSequence()
{
    // Resets the chain before anything can return early; the real port count is set below once the
    // table gives it.
    PortChain.begin(0);
    AdvStringGrid1->clearContents();
    headerBuilt = false;
    deviceRow = m_engine.deviceTable().findRowByMac(deviceMac);
    // A MAC no longer in the table ends the sequence silently, with the grid already cleared.
    if (deviceRow < 0) {
        // Nobody will answer for a device the table does not hold.
        PortChain.stop();
        return;
    }
    // The count is capped at 16. For example, "24" gives 16, while "" or non-numeric text gives 0
    // and the fail box below.
    portCount = qMin(16, m_engine.deviceTable().cell(deviceRow, DeviceTable::Ports).trimmed().toInt());
    m_engine.log(QStringLiteral("max port = %1").arg(portCount));
    // qMax keeps a negative count from reaching setRowCount.
    AdvStringGrid1->setRowCount(qMax(0, portCount));
    if (portCount <= 0) {
        PortChain.stop();
        m_engine.prompter().message(Prompter::Box::Plain, "Request fail. <Max port count = 0>");
        return;
    }
    PortChain.begin(portCount);
    if (m_engine.queueRequestAt(deviceRow, Command::DeviceInfoRequest, 0) != Engine::RequestResult::Queued)
        return fail();
    const TBindArray &record = m_engine.sockets().at(deviceRow);
    m_engine.log(QStringLiteral("device Configuration req.  CMD=<10> ip<%1:%2>").arg(record.PeerIp).arg(record.PeerPort));
    // The port questions start only from deviceInfoArrived, after this request is answered.
    PortChain.waitForAnswer();
}

void TfrmConfiguration::fail()
{
    PortChain.stop();
    m_engine.prompter().message(Prompter::Box::Plain, "Configuration request fail!!");
}

void TfrmConfiguration::AnswerTimerTimer()
{
    PortChain.answerTimerTimeout();
}

void TfrmConfiguration::deviceInfoArrived(const QByteArray &payload)
{
    const QStringList lines = DeviceInfoLines::fromPayload(payload);
    sRichEdit1->setUpdatesEnabled(false);
    sRichEdit1->setPlainText(VisibleText::show(lines.join(QLatin1Char('\n'))));
    sRichEdit1->setUpdatesEnabled(true);
    // Height is 17 px per line, bounded to 60–400. For example, 10 lines give 170, 2 lines give 60
    // and 30 lines give 400.
    sRichEdit1->setFixedHeight(qBound(60, 17 * int(lines.size()), 400));
    sRichEdit1->verticalScrollBar()->setValue(0);
    // Puts the cursor in the sixth line, when there is one, and scrolls it into view.
    const QTextBlock sixth = sRichEdit1->document()->findBlockByNumber(5);
    if (sixth.isValid()) {
        QTextCursor cursor(sixth);
        // A block's length counts its separator, so a block of "ab" has length 3 and the cursor
        // moves 2 characters, not 3.
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, qMin(3, sixth.length() - 1));
        sRichEdit1->setTextCursor(cursor);
        sRichEdit1->ensureCursorVisible();
    }
    // The information answer is what sets off the first port question.
    PortChain.askNext();
}

bool TfrmConfiguration::requestPort(int port)
{
    if (m_engine.queueRequestAt(deviceRow, Command::PortConfigurationRequest, quint8(port))
        != Engine::RequestResult::Queued) {
        fail();
        return false;
    }
    const TBindArray &record = m_engine.sockets().at(deviceRow);
    m_engine.log(QString::fromUtf8("특정포트의 환경설정 정보 요청  CMD=<11> reqPort=<%1>, ip<%2:%3>")
                     .arg(PortText::argumentForPort(port), record.PeerIp)
                     .arg(record.PeerPort));
    return true;
}

void TfrmConfiguration::portConfigArrived(const QString &text)
{
    // An empty answer is ignored, and the chain keeps waiting for this port until its timer runs
    // out.
    if (text.isEmpty())
        return;
    // The row is the count of answers received so far, so ports fill rows in the order they
    // answer.
    fillRow(PortChain.received(), text);
    PortChain.answered(PortChain.askedPort());
}

void TfrmConfiguration::fillRow(int row, const QString &answer)
{
    // A blank answer still counts as answered by the caller, but its row stays empty.
    if (answer.trimmed().isEmpty())
        return;
    // Keys come from the first non-blank answer of a sequence. For "No=1;Speed=100", the key "No"
    // ends at the first "=", ";" moves the start past itself, and "Speed" ends at the next "=".
    if (!headerBuilt) {
        QStringList keys;
        qsizetype start = 0;
        for (qsizetype i = 0; i < answer.size(); ++i) {
            if (answer[i] == ';')
                start = i + 1;
            else if (answer[i] == '=')
                keys << answer.mid(start, i - start);
        }
        AdvStringGrid1->setColumnCount(int(keys.size()));
        AdvStringGrid1->setHorizontalHeaderLabels(keys);
        headerBuilt = true;
    }
    for (int c = 0; c < AdvStringGrid1->columnCount(); ++c) {
        // Where an item begins, as the dispatcher reads it: "No=" is not inside "Socket_No=".
        QString value = itemValue(answer, AdvStringGrid1->horizontalHeaderItem(c)->text().trimmed() + "=");
        // Missing or blank values are shown as "-".
        if (value.trimmed().isEmpty())
            value = "-";
        auto *item = new QTableWidgetItem(value);
        AdvStringGrid1->setItem(row, c, item);
    }
    AdvStringGrid1->resizeColumnsToContents();
    if (isVisible())
        AdvStringGrid1->setFocus();
}

QList<int> TfrmConfiguration::exportWidths() const
{
    QList<int> widths;
    const QFontMetrics metrics(AdvStringGrid1->horizontalHeader()->font());
    for (int c = 0; c < AdvStringGrid1->columnCount(); ++c) {
        const QTableWidgetItem *header = AdvStringGrid1->horizontalHeaderItem(c);
        // For example, a header 80 px wide in the header font gives a width of 10 characters.
        widths << metrics.horizontalAdvance(header ? header->text() : QString()) / 8;
    }
    return widths;
}

QString TfrmConfiguration::exportText() const
{
    ConfigurationExport data;
    data.widths = exportWidths();
    const QTextDocument *document = sRichEdit1->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        data.informationLines << block.text();
    // Loops use the widths' count, which equals the grid's column count.
    for (int c = 0; c < data.widths.size(); ++c) {
        const QTableWidgetItem *item = AdvStringGrid1->horizontalHeaderItem(c);
        data.header << (item ? item->text() : QString());
    }
    for (int r = 0; r < AdvStringGrid1->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < data.widths.size(); ++c) {
            const QTableWidgetItem *item = AdvStringGrid1->item(r, c);
            cells << (item ? item->text() : QString());
        }
        data.rows << cells;
    }
    return data.text();
}

QString TfrmConfiguration::proposedFileName() const
{
    const DeviceTable &table = m_engine.deviceTable();
    const int row = table.findRowByMac(deviceMac);
    return QDir(m_engine.paths().dataFolder)
        .filePath(ExportFileName::forDevice(table.cell(row, DeviceTable::Group), table.cell(row, DeviceTable::SubGroup),
                                            table.cell(row, DeviceTable::IP), table.cell(row, DeviceTable::DisplayName)));
}

void TfrmConfiguration::btnSaveClick()
{
    // Nothing is offered for saving before an information answer has filled the text box.
    if (sRichEdit1->document()->isEmpty())
        return;
    Prompter &prompter = m_engine.prompter();
    const std::optional<QString> file =
        prompter.saveFileName("Save", proposedFileName(), "Text files (*.txt);;All files (*)");
    // A cancelled file dialog ends Save silently.
    if (!file)
        return;
    // A failed write shows the error and no success box.
    if (!TextFile::writeAtomic(*file, exportText())) {
        prompter.message(Prompter::Box::Error, *file + " could not be saved.");
        return;
    }
    prompter.message(Prompter::Box::Information, *file + " saved ok.");
}
