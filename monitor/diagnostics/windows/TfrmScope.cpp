/*
 * A top-level window that shows one device port's traffic in a ScopeLayout grid. Through Engine it
 * requests scope start, stop and alive checks, and it can capture the traffic to a file that a
 * worker thread sorts after saving. open is the entry point: it refuses duplicates and more than
 * MaxWindows windows, registers the window in the engine's socket table, and sets the Mac,
 * DeviceSlot and PortText that the handlers rely on. scopeData queues incoming items, and Timer1
 * turns the queue into rows every DisplayInterval; showChanges then passes the changed rows to
 * ScopeGridModel and refits the data column. Timer2 measures the row capacity once after the first
 * show, and Start stays disabled until then. Closing stops all of this and unregisters the window,
 * but deletion waits for any running sort.
 */
#include "monitor/diagnostics/windows/TfrmScope.h"

#include "common/Prompter.h"
#include "common/widgets/ColourRef.h"
#include "monitor/core/Engine.h"
#include "monitor/core/RequestFrame.h"
#include "monitor/diagnostics/windows/ScopeFont.h"
#include "monitor/diagnostics/windows/ScopeGridModel.h"
#include "monitor/diagnostics/windows/TfrmScreen.h"
#include "monitor/organisation/windows/MdiChild.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The button's design width, or what the style asks for when `caption` would be cut off.
int widthShowing(QPushButton *button, const QString &caption)
{
    // Measures the button's contents area at the design width, so the style's margins are already
    // taken off.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = caption;
    option.rect = QRect(0, 0, TfrmScope::ButtonWidth, button->height());
    const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    if (button->fontMetrics().horizontalAdvance(caption) <= room)
        return TfrmScope::ButtonWidth;
    // sizeHint depends on the current text, so the caption is set briefly and the shown text is
    // put back.
    const QString shown = button->text();
    button->setText(caption);
    const int width = button->sizeHint().width();
    button->setText(shown);
    return width;
}

// Two filters for both file dialogs: text files and all files.
const QString fileFilter = QStringLiteral("*.txt (*.txt);;*.* (*)");
constexpr int FormHeight = 706;
constexpr int DefaultWidth = 600;
} // namespace

TfrmScope *TfrmScope::open(Engine &engine, Prompter &prompter, QWidget *owner, const QString &mac, int deviceSlot,
                           const QString &caption, const QString &portText)
{
    // A window that already has this caption or this MAC is brought forward instead of a second
    // one being opened.
    for (int i = 0; i < SocketTable::SearchedRecords; ++i) {
        auto *existing = dynamic_cast<TfrmScope *>(engine.sockets().at(i).ScopeWindow);
        if (existing && (existing->windowTitle() == caption || existing->Mac == mac)) {
            prompter.message(Prompter::Box::Warning, "already scope windows");
            existing->show();
            existing->raise();
            existing->activateWindow();
            return nullptr;
        }
    }
    if (engine.openScopeWindows() >= MaxWindows) {
        prompter.message(Prompter::Box::Warning, "Can not create scope windows (max 2 windows)");
        return nullptr;
    }
    if (deviceSlot < 0 || deviceSlot >= SocketTable::SearchedRecords) {
        // No socket record to register in: the device is not (or no longer) known.
        prompter.message(Prompter::Box::Warning, "socket info not found.");
        return nullptr;
    }
    auto *scope = new TfrmScope(engine, prompter, owner);
    // Qt does not delete the window on close; closeEvent or SortTimerTimer schedules the deletion
    // so that a running sort can finish first.
    scope->setAttribute(Qt::WA_DeleteOnClose, false);
    // Centred like the first, a second window would hide it exactly: it steps aside.
    QPoint at = scope->pos();
    // Repeats until no visible scope sits exactly at the candidate point, stepping by CascadeStep
    // each time. For example, with windows already at p and p + step, the new one lands at p + 2
    // step.
    for (bool taken = true; taken;) {
        taken = false;
        for (int i = 0; i < SocketTable::SearchedRecords; ++i) {
            auto *other = dynamic_cast<TfrmScope *>(engine.sockets().at(i).ScopeWindow);
            if (other && other->isVisible() && other->pos() == at) {
                at += QPoint(CascadeStep, CascadeStep);
                taken = true;
            }
        }
    }
    scope->move(at);
    engine.registerScope(deviceSlot, scope);
    // m_registered makes unregister act once, whether it is reached from closeEvent or from the
    // destructor.
    scope->m_registered = true;
    scope->show();
    // The duplicate check above compares these values, so they are set before open returns.
    scope->setWindowTitle(caption);
    scope->Mac = mac;
    scope->DeviceSlot = deviceSlot;
    scope->PortText = portText;
    return scope;
}

TfrmScope::TfrmScope(Engine &engine, Prompter &prompter, QWidget *owner)
    : QWidget(owner, Qt::Window), m_engine(engine), m_prompter(prompter)
{
    setObjectName("frmScope");
    setWindowTitle("Scope");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE2, 0xE2, 0xE2)); // 14869218
    setPalette(pal);

    bool ok = false;
    // A missing, non-numeric or non-positive scope_width falls back to DefaultWidth. The height is
    // always FormHeight.
    int width = m_engine.settings().read("Config", "scope_width").toInt(&ok);
    if (!ok || width <= 0)
        width = DefaultWidth;
    resize(width, FormHeight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Panel1 = MdiChild::toolPanel(this);
    column->addWidget(Panel1);

    // Pointers to the member fields, so the loop can fill each one.
    QPushButton **buttons[6] = {&sButton1, &sButton2, &sButton3, &sButton4, &sButton5, &sButton6};
    // Every caption a button can show: it is made wide enough for the longest.
    const QStringList captions[6] = {{"Start", "Stop"}, {"Hex", "Ascii"}, {"Clear"},
                                     {"Capture", "Capture stop"}, {"Screen"}, {"Open"}};
    void (TfrmScope::*handlers[6])() = {&TfrmScope::sButton1Click, &TfrmScope::sButton2Click,
                                        &TfrmScope::sButton3Click, &TfrmScope::sButton4Click,
                                        &TfrmScope::sButton5Click, &TfrmScope::sButton6Click};
    int left = 8;
    for (int i = 0; i < 6; ++i) {
        QPushButton *b = MdiChild::toolButton(Panel1, captions[i].first(), left, ButtonWidth);
        int width = ButtonWidth;
        for (const QString &caption : captions[i])
            width = std::max(width, widthShowing(b, caption));
        b->resize(width, b->height());
        // Buttons run left to right from x = 8, with 5 pixels between them.
        left += width + 5;
        b->setObjectName(QStringLiteral("sButton%1").arg(i + 1));
        connect(b, &QPushButton::clicked, this, handlers[i]);
        *buttons[i] = b;
    }

    // The model keeps a reference to layout and reads its rows on demand.
    m_model = new ScopeGridModel(layout, this);
    AdvStringGrid1 = new QTableView(this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setAccessibleName("Scope data");
    AdvStringGrid1->setModel(m_model);
    AdvStringGrid1->horizontalHeader()->hide();
    AdvStringGrid1->verticalHeader()->hide();
    // Rows have a fixed height; applySettings sets it from the font.
    AdvStringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    AdvStringGrid1->horizontalHeader()->setStretchLastSection(true);
    AdvStringGrid1->setShowGrid(true);
    AdvStringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->setFocusPolicy(Qt::NoFocus);
    AdvStringGrid1->setWordWrap(false);
    AdvStringGrid1->setTextElideMode(Qt::ElideNone);
    AdvStringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With the vertical bar always on, the viewport width does not change once the rows exceed the
    // view.
    AdvStringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(AdvStringGrid1);

    // Single-shot and restarted at the end of each tick, so a slow tick delays the next one
    // instead of letting ticks pile up.
    Timer1.setInterval(DisplayInterval);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &TfrmScope::Timer1Timer);
    // Fires on a later event-loop pass, after the show has laid out the columns.
    Timer2.setInterval(1);
    Timer2.setSingleShot(true);
    connect(&Timer2, &QTimer::timeout, this, &TfrmScope::Timer2Timer);
    ScopeReqTimer.setInterval(100); // the first alive comes soon after the first Start
    ScopeReqTimer.setSingleShot(true);
    connect(&ScopeReqTimer, &QTimer::timeout, this, &TfrmScope::ScopeReqTimerTimer);
    // Repeating; it polls the sort's future every 100 ms.
    SortTimer.setInterval(100);
    connect(&SortTimer, &QTimer::timeout, this, &TfrmScope::SortTimerTimer);

    applySettings();
    resetDisplay();
    sButton1->setEnabled(false); // until the row capacity is known
    SaveFolder = OpenFolder = m_engine.paths().dataFolder;

    // sButton5Click calls this and reapplies the settings only when it returns Accepted.
    runScreenDialog = [this](QWidget *parent) {
        TfrmScreen dialog(m_engine, m_prompter, parent);
        return dialog.exec();
    };

    if (owner)
        move(owner->geometry().center() - rect().center());
}

TfrmScope::~TfrmScope()
{
    // Blocks until a running sort has finished.
    if (m_sort.valid())
        m_sort.wait();
    // A capture that is still open is discarded, not saved.
    capture.discard();
    unregister();
}

void TfrmScope::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    m_engine.unregisterScope(DeviceSlot, this);
}

void TfrmScope::applySettings()
{
    // The engine reloads the scope display settings before they are read below.
    m_engine.reloadScopeDisplay();
    const ScopeDisplaySettings &s = m_engine.settings().scope;
    TxFontColor = s.txFontColor;
    TxBackColor = s.txBackColor;
    RxFontColor = s.rxFontColor;
    RxBackColor = s.rxBackColor;
    QFont font = ScopeFont::toFont(s);
    // Hex digits and plain ASCII need no shaping; skipping it halves the cost of a repaint.
    font.setStyleStrategy(QFont::PreferNoShaping);
    AdvStringGrid1->setFont(font);
    const QFontMetrics metrics(font);
    AdvStringGrid1->verticalHeader()->setMinimumSectionSize(1);
    // The row height is the larger of point size + 8 and line height + 2. For example, a 14-point
    // font with a 22-pixel line gives max(22, 24) = 24.
    AdvStringGrid1->verticalHeader()->setDefaultSectionSize(std::max(font.pointSize() + 8, metrics.height() + 2));
    m_model->setColours(ColourRef::toColor(TxFontColor), ColourRef::toColor(TxBackColor),
                        ColourRef::toColor(RxFontColor), ColourRef::toColor(RxBackColor));
    // Forces a full re-measure with the new font.
    m_widest = 0;
    fitDataColumn(ScopeLayout::Changes{-1, -1, true});
}

void TfrmScope::fitDataColumn(const ScopeLayout::Changes &changes)
{
    // A row holds RowCapacity characters measured in spaces; in a font whose other
    // characters are wider, the data column grows (and scrolls) so no byte is hidden.
    if (changes.all)
        m_widest = 0;
    const int first = changes.all ? 0 : changes.first;
    const int last = changes.all ? ScopeLayout::RowCount - 1 : changes.last;
    // A first of -1 with all unset means no row changed.
    if (first < 0)
        return;
    const QFontMetrics metrics(AdvStringGrid1->font());
    const int room = AdvStringGrid1->viewport()->width() - LabelWidth;
    // Rows that fit even in the font's widest characters are not measured (every
    // row in a fixed-pitch font), which keeps a busy tick cheap.
    const int widestCharacter = std::max(1, metrics.maxWidth());
    for (int r = first; r <= last; ++r) {
        const QString &text = layout.row(r);
        // Example: 80 characters with a widest glyph of 12 pixels gives 968, which is more than a
        // room of 900, so the row is measured exactly.
        if (!text.isEmpty() && text.size() * widestCharacter + 8 > room)
            m_widest = std::max(m_widest, metrics.horizontalAdvance(text) + 8);
    }
    QHeaderView *header = AdvStringGrid1->horizontalHeader();
    // Everything fits, so column 1 simply stretches to the viewport.
    if (m_widest <= room) {
        if (!header->stretchLastSection())
            header->setStretchLastSection(true);
        return;
    }
    header->setStretchLastSection(false);
    // The column is widened only when a row needs more room. After a full change it is set
    // outright, so it can also shrink to the new widest row.
    if (AdvStringGrid1->columnWidth(1) < m_widest || changes.all)
        AdvStringGrid1->setColumnWidth(1, m_widest);
}

void TfrmScope::resetDisplay()
{
    layout.reset();
    // The label column has a fixed width of LabelWidth.
    AdvStringGrid1->setColumnWidth(0, LabelWidth);
    showChanges();
}

void TfrmScope::showChanges()
{
    // The changes are taken once and used both to fit the column and for the model's signal.
    const ScopeLayout::Changes changes = layout.takeChanges();
    fitDataColumn(changes);
    m_model->refresh(changes);
    // The newest row stays in view; the operator's horizontal position is kept.
    QScrollBar *across = AdvStringGrid1->horizontalScrollBar();
    const int x = across->value();
    AdvStringGrid1->scrollTo(m_model->index(layout.CurrentRow, 0));
    across->setValue(x);
}

void TfrmScope::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The capacity is measured only once, after the first show.
    if (!m_measured)
        Timer2.start();
}

void TfrmScope::Timer2Timer()
{
    Timer2.stop();
    if (m_measured || !isVisible())
        return;
    // The widest run of spaces that still fits the data column, as measured by
    // filling cell (1, 0) with spaces until it is wider than the column.
    const int room = AdvStringGrid1->columnViewportPosition(1) + AdvStringGrid1->columnWidth(1) - LabelWidth;
    // A room of zero or less means the columns are not laid out yet, so the measurement retries on
    // the next pass.
    if (room <= 0) {
        Timer2.start();
        return;
    }
    const QFontMetrics metrics(AdvStringGrid1->font());
    // The search starts one below room divided by a space's width, e.g. a room of 600 with 5-pixel
    // spaces gives 119.
    int n = std::max(1, room / std::max(1, metrics.horizontalAdvance(QLatin1Char(' '))) - 1);
    // Steps down while n - 1 spaces are already too wide.
    while (n > 1 && metrics.horizontalAdvance(QString(n - 1, QLatin1Char(' '))) > room)
        --n;
    // Then steps up until n spaces overflow, so n ends as the first count that is wider than room.
    while (metrics.horizontalAdvance(QString(n, QLatin1Char(' '))) <= room)
        ++n;
    // Whole bytes only: the layout rounds an odd count down.
    layout.setRowCapacity(n - 4);
    RowCapacity = layout.rowCapacity();
    m_measured = true;
    // Reapplying runs a full column fit now that the layout knows its row length.
    applySettings();
    sButton1->setEnabled(true);
}

bool TfrmScope::queueScopeRequest(int row, quint8 command)
{
    // A PortText that is not a number gives 0, and other values are clamped into a byte, e.g.
    // "300" is sent as 255.
    const quint8 port = quint8(std::clamp(PortText.toInt(), 0, 255));
    return m_engine.queueScopeRequest(row, command, port);
}

void TfrmScope::sButton1Click()
{
    const bool starting = !StopOffered;
    // The button changes first and stays changed when the request cannot be made.
    StopOffered = starting;
    sButton1->setText(StopOffered ? "Stop" : "Start");
    const int row = m_engine.deviceTable().findRowByMac(Mac);
    if (row < 0 || row >= SocketTable::RecordCount) {
        m_prompter.message(Prompter::Box::Warning, "socket info not found.");
        return;
    }
    if (starting)
        startScope(row);
    else
        stopScope(row);
}

void TfrmScope::startScope(int row)
{
    Running = true;
    // Timer1 starts draining the queue, and ScopeReqTimer sends an alive request when its current
    // interval ends.
    Timer1.start();
    const bool queued = queueScopeRequest(row, Command::ScopeStart);
    ScopeReqTimer.start();
    // The alive requests use this row.
    AliveRow = row;
    // Drops items left in the queue from an earlier run.
    layout.clearQueue();
    m_engine.log(QStringLiteral("Scope Start req. CMD<20>, Mac<%1>,Port<%2>").arg(Mac, PortText));
    if (!queued)
        m_engine.log(QStringLiteral("Scope Start req. not sent, no address. Mac<%1>,Port<%2>").arg(Mac, PortText));
}

void TfrmScope::stopScope(int row)
{
    Running = false;
    Timer1.stop();
    ScopeReqTimer.stop();
    // When the row is negative, the stop request is skipped but still logged as not sent.
    const bool queued = row >= 0 && queueScopeRequest(row, Command::ScopeStop);
    m_engine.log(QStringLiteral("Scope Stop req. CMD<21>, Mac<%1>,Port<%2>").arg(Mac, PortText));
    if (!queued)
        m_engine.log(QStringLiteral("Scope Stop req. not sent, no address. Mac<%1>,Port<%2>").arg(Mac, PortText));
}

void TfrmScope::ScopeReqTimerTimer()
{
    ScopeReqTimer.stop();
    m_engine.log(QStringLiteral("ScopeReqTimerTimer row<%1>, mac<%2>").arg(AliveRow).arg(Mac));
    m_engine.scopeAliveRequest(Mac, AliveRow);
    // After the first 100 ms shot, alive requests repeat every second until stopScope stops the
    // timer. The interval stays at 1000 for any later Start.
    ScopeReqTimer.setInterval(1000);
    ScopeReqTimer.start();
}

void TfrmScope::Timer1Timer()
{
    Timer1.stop();
    if (!Running) {
        m_engine.log("display stoped.");
        return;
    }
    // While a file is loading, ticks skip the display but keep running.
    if (!Loading) {
        LastTickItems = layout.displayAll();
        showChanges();
    }
    Timer1.start();
}

void TfrmScope::scopeData(const QString &hexText, bool sent)
{
    if (!Running) {
        m_engine.log("msgScopeDataRecv queue push stoped.");
        return;
    }
    // Live data that arrives during a file load is dropped.
    if (Loading)
        return;
    // The item is rendered in the mode current at arrival, so toggling AsciiMode affects only
    // items that arrive later.
    layout.push(ScopeLayout::item(sent, hexText, AsciiMode));
}

void TfrmScope::sButton2Click()
{
    AsciiMode = !AsciiMode;
    sButton2->setText(AsciiMode ? "Ascii" : "Hex");
}

void TfrmScope::sButton3Click()
{
    // Clearing the display does not clear the capture: its unfinished rows are kept.
    layout.capturePending();
    resetDisplay();
}

void TfrmScope::sButton4Click()
{
    if (!Capturing)
        startCapture();
    else
        stopCapture();
}

void TfrmScope::startCapture()
{
    // The temporary name is built from the data folder, the MAC and the port.
    const QString tmp = ScopeCapture::temporaryFileName(m_engine.paths().dataFolder, Mac, PortText);
    // Every capture start resets both dialog folders to the data folder.
    SaveFolder = OpenFolder = m_engine.paths().dataFolder;
    if (!capture.start(tmp)) {
        // Not capturing: the operator learns why instead of losing the capture later.
        m_prompter.message(Prompter::Box::Warning,
                           QStringLiteral("Capture file create error.\r%1\r%2").arg(tmp, capture.error()));
        m_engine.log(QStringLiteral("Scope capture file create error <%1>").arg(tmp));
        return;
    }
    sButton4->setText("Capture stop");
    Capturing = true;
    // While capturing, the layout calls this for each row it finishes.
    layout.captureLine = [this](int row, const QString &text) { capture.appendLine(row, text); };
}

void TfrmScope::stopCapture()
{
    Capturing = false;
    sButton4->setText("Capture");
    // Unhooked before finish, so no more rows are appended while the last ones are written.
    layout.captureLine = nullptr;
    const QString tmp = capture.path();
    // finish also writes the unfinished Tx and Rx rows.
    const bool written = capture.finish(layout.TxRow, layout.row(layout.TxRow), layout.RxRow, layout.row(layout.RxRow));
    // When no file was ever created, there is nothing to save.
    if (tmp.isEmpty() || !QFileInfo::exists(tmp))
        return;
    if (!written)
        m_prompter.message(Prompter::Box::Warning,
                           QStringLiteral("Capture file write error.\rThe capture may be incomplete."));
    std::optional<QString> chosen =
        m_prompter.saveFileName("Save", QDir(SaveFolder).filePath(QFileInfo(tmp).completeBaseName() + ".txt"),
                                fileFilter);
    // Cancelling, or giving an empty name, deletes the capture.
    if (!chosen || chosen->isEmpty()) {
        QFile::remove(tmp);
        return;
    }
    QString saved = *chosen;
    // A name without a suffix gets ".txt", e.g. "log" becomes "log.txt".
    if (QFileInfo(saved).suffix().isEmpty())
        saved += QStringLiteral(".txt");
    SaveFolder = OpenFolder = QFileInfo(saved).absolutePath();
    QString error;
    if (!ScopeCapture::moveTo(tmp, saved, error)) {
        // The capture is not thrown away: the operator is told where it is.
        m_prompter.message(Prompter::Box::Warning,
                           QStringLiteral("<%1> save error.\r%2\rThe capture is kept in <%3>; move it elsewhere "
                                          "before the next capture of this port.")
                               .arg(saved, error, tmp));
        m_engine.log(QStringLiteral("Scope capture save error <%1> <%2>, kept in <%3>").arg(saved, error, tmp));
        return;
    }
    // The sort runs beside the saved file, wherever the operator put it.
    SavedFile = saved;
    SortOutput = ScopeCapture::sortOutputPath(saved);
    // Any old sort output is removed first, so the result check only sees what this sort writes.
    QFile::remove(SortOutput);
    // The lambda copies both paths, so the worker thread reads no member of the window.
    m_sort = std::async(std::launch::async, [in = SavedFile, out = SortOutput] {
        return ScopeCapture::sortLines(in, out);
    });
    SortTimer.start();
}

void TfrmScope::SortTimerTimer()
{
    if (!m_sort.valid()) {
        SortTimer.stop();
        return;
    }
    // The check does not block; the timer tries again 100 ms later.
    if (m_sort.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    SortTimer.stop();
    const bool written = m_sort.get();
    QString error;
    // takeSorted is tried only when the sort wrote its output. If it fails, the sorted output
    // stays at SortOutput.
    const bool sorted = written && ScopeCapture::takeSorted(SortOutput, SavedFile, error);
    const QString bare = QFileInfo(SavedFile).fileName();
    if (sorted) {
        m_prompter.message(Prompter::Box::Information, QStringLiteral("<%1> saved ok.").arg(bare));
    } else if (written) {
        // The saved capture is whole but unsorted; the sorted one is kept too.
        m_prompter.message(Prompter::Box::Warning, QStringLiteral("<%1> saved, but not sorted.\r%2\rThe sorted capture "
                                                                  "is kept in <%3>.")
                                                       .arg(bare, error, SortOutput));
    } else {
        // A failed sort leaves no output file behind.
        QFile::remove(SortOutput);
        m_prompter.message(Prompter::Box::Warning, QStringLiteral("<%1> saved, but not sorted.").arg(bare));
    }
    // A window closed while the sort was running is deleted only now.
    if (m_closed)
        deleteLater();
}

void TfrmScope::sButton5Click()
{
    if (!runScreenDialog || runScreenDialog(this) != QDialog::Accepted)
        return;
    // Only an accepted Screen dialog reapplies fonts and colours, followed by a repaint.
    applySettings();
    AdvStringGrid1->viewport()->update();
}

void TfrmScope::sButton6Click()
{
    // Opening a file is refused while capturing, because loading resets the display.
    if (Capturing) {
        m_prompter.message(Prompter::Box::Warning, "Data capture processing..");
        return;
    }
    const std::optional<QString> chosen = m_prompter.openFileName("Open", OpenFolder, fileFilter);
    if (!chosen || chosen->isEmpty())
        return;
    // While Loading is set, scopeData drops live data and Timer1 skips the display as the rows are
    // filled.
    Loading = true;
    layout.clearQueue();
    resetDisplay();
    const std::optional<QStringList> lines = ScopeCapture::readLines(
        *chosen, ScopeCapture::MaxLines, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    if (!lines) {
        m_prompter.message(Prompter::Box::Warning, "file open error.");
    } else {
        // Line i goes to row i.
        for (int i = 0; i < lines->size(); ++i)
            layout.setRowText(i, ScopeCapture::rowText(lines->at(i)));
        OpenFolder = QFileInfo(*chosen).absolutePath();
    }
    showChanges();
    Loading = false;
    // SaveFolder follows OpenFolder, which changed only if the file was read.
    SaveFolder = OpenFolder;
}

void TfrmScope::closeEvent(QCloseEvent *event)
{
    // An open capture is discarded without offering to save it.
    if (Capturing) {
        Capturing = false;
        layout.captureLine = nullptr;
        capture.discard();
        sButton4->setText("Capture");
    }
    if (StopOffered) {
        StopOffered = false;
        sButton1->setText("Start");
        // The row is looked up while Mac is still set; Mac is cleared below.
        stopScope(m_engine.deviceTable().findRowByMac(Mac));
    }
    Timer1.stop();
    Timer2.stop();
    ScopeReqTimer.stop();
    layout.clearQueue();
    unregister();
    Mac.clear();
    // The width is kept so the next scope window opens at it.
    m_engine.recordScopeWidth(width());
    // m_closed lets SortTimerTimer delete the window once the sort ends.
    m_closed = true;
    event->accept();
    // Hidden, not destroyed, while a saved capture is still being sorted.
    if (!SortTimer.isActive())
        deleteLater();
}
