/*
 * The main window of the tool: it finds devices (by broadcast, at one typed address, or by
 * sweeping an address range), lists them in an editable grid, and sends the edited addresses back
 * with Apply. It also opens telnet or a browser at a device, opens the configure dialog for one
 * device, and upgrades firmware on one device or, through the fleet dialog, on several. Everything
 * goes through the one ToolSocket made here. The search, the firmware transfer, the configure
 * dialog and the fleet dialogs all share it, and datagrams are handed on to the search and to the
 * firmware answer check. While a search runs, a one-second timer drives a countdown panel over the
 * grid, with the button bar and grid disabled.
 */
#include "tool/windows/TFormDetect.h"

#include "common/Launcher.h"
#include "common/Prompter.h"
#include "tool/logic/AddressSweep.h"
#include "tool/logic/DeviceSearch.h"
#include "tool/logic/FirmwareOverSocket.h"
#include "tool/logic/FirmwareTransfer.h"
#include "tool/logic/FleetDeviceList.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/CodecError.h"
#include "common/Ipv4Address.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/InputFile.h"
#include "tool/protocol/ReceiveRule.h"
#include "tool/protocol/SetAddressMessage.h"
#include "tool/protocol/ToolProtocol.h"
#include "tool/windows/DeviceGridDelegate.h"
#include "tool/windows/TConfigForm.h"
#include "tool/windows/TFormFleet.h"
#include "tool/windows/TFormSearchIP.h"
#include "tool/windows/TellLater.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {
// Column widths of the grid; 0 for the hidden columns.
const int ColumnWidths[TFormDetect::ColumnCount] = {107, 119, 80, 150, 107, 103, 106, 98, 87, 0, 0, 0};

// Progress panel captions: the first while blocks are being sent, the second once the transfer
// reports it is waiting for the device to finish.
const char *const SendingFirmware = "Sending Firmware...";
const char *const WaitingForComplete = "Waiting For Complete";

// Shown by Apply, Telnet and Web when the grid is empty.
const char *const NoDevice = "There is no Calderbeam.\r\nPlease search the Calderbeam.";

// The leading spaces are part of the caption; for example, 5 gives "        Remain timeout =
// 5sec".
QString countdownCaption(int seconds)
{
    return QStringLiteral("        Remain timeout = %1sec").arg(seconds);
}
} // namespace

// File dialog settings for a firmware image; askFirmwareFile appends the default extension to a
// typed name that has none.
const char *const TFormDetect::OpenDialog2Title = "Import Configuration from file";
const char *const TFormDetect::OpenDialog2Filter = "All files (*);;Firmware File (*.bin)";
const char *const TFormDetect::OpenDialog2FileName = "qx4702.bin";
const char *const TFormDetect::OpenDialog2DefaultExt = "bin";

// The socket is created first, because the search, the firmware transfer and the configure dialog
// all take it by reference.
TFormDetect::TFormDetect(const ToolNetworkOptions &options, Prompter &prompter, Launcher &launcher,
                         const QString &localServerName, QWidget *parent)
    : QWidget(parent)
    , m_prompter(prompter)
    , m_launcher(launcher)
{
    setObjectName("TFormDetect");
    setWindowTitle("Tolvenic v1.0");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The size is fixed, and the two floating panels below are placed from the width 977, so these
    // numbers must change together.
    setFixedSize(977, 538);
    // The window rect is moved so that its centre sits on the centre of the screen's available
    // area; without a primary screen the default position stays.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect centred = rect();
        centred.moveCenter(screen->availableGeometry().center());
        move(centred.topLeft());
    }

    UDPServer = new ToolSocket(options, this);
    // Announcements reach the search, which lists each MAC address once; firmware
    // answers come here.
    m_search = new DeviceSearch(*UDPServer, this);
    m_devices = new FoundDevicesModel(this);
    // append is true only when a row was added, and only then is the count label refreshed.
    connect(m_search, &DeviceSearch::deviceFound, this, [this](const DeviceAnnouncement &device) {
        if (m_devices->append(device))
            deviceListed();
    });
    connect(UDPServer, &ToolSocket::datagramReceived, this,
            [this](const QByteArray &datagram) { takeFirmwareAnswer(datagram); });

    // Button bar.
    FlatPanel1 = new QWidget(this);
    FlatButton2 = new QPushButton("Search", FlatPanel1);
    FlatButton3 = new QPushButton("Search IP", FlatPanel1);
    FlatButton8 = new QPushButton("Configure", FlatPanel1);
    FlatButton10 = new QPushButton("Import", FlatPanel1);
    FlatButton5 = new QPushButton("Telnet", FlatPanel1);
    FlatButton4 = new QPushButton("Web", FlatPanel1);
    FlatButton7 = new QPushButton("Upgrade Firmware", FlatPanel1);
    auto *bar = new QHBoxLayout(FlatPanel1);
    bar->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *button : {FlatButton2, FlatButton3, FlatButton8, FlatButton10, FlatButton5, FlatButton4,
                                FlatButton7}) {
        button->setMinimumSize(104, 34);
        bar->addWidget(button);
    }
    bar->addStretch();
    // The tag tells FlatButton5Click whether to open telnet or the browser; the lambdas below pass
    // the same values.
    FlatButton5->setProperty("tag", TagTelnet);
    FlatButton4->setProperty("tag", TagWeb);

    // Device grid.
    FlatPanel2 = new QWidget(this);
    RGrid = new DeviceGrid(FlatPanel2);
    RGrid->setModel(m_devices);
    RGrid->setAccessibleName("Devices");
    m_delegate = new DeviceGridDelegate(RGrid);
    RGrid->setItemDelegate(m_delegate);
    // A width of 0 hides the column; it stays in the model and cell() can still read it.
    for (int c = 0; c < ColumnCount; ++c) {
        if (ColumnWidths[c] == 0)
            RGrid->setColumnHidden(c, true);
        else
            RGrid->setColumnWidth(c, ColumnWidths[c]);
    }
    // The column widths are fixed, so the grid uses the small font they were made for.
    QFont gridFont = RGrid->font();
    gridFont.setPointSizeF(8);
    RGrid->setFont(gridFont);
    RGrid->horizontalHeader()->setFont(gridFont);
    RGrid->verticalHeader()->hide();
    RGrid->verticalHeader()->setDefaultSectionSize(22);
    RGrid->horizontalHeader()->setStretchLastSection(false);
    RGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows (Ctrl or Shift and a click) are upgraded or configured together.
    RGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    RGrid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::SelectedClicked);
    auto *gridLayout = new QVBoxLayout(FlatPanel2);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(RGrid);
    // Clearing the model reports row -1, which is ignored, so m_selectedRow keeps the last real
    // row and every user of it checks it against deviceCount().
    connect(RGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.row() >= 0)
                    m_selectedRow = current.row();
            });
    // Starting to edit a row ticks its apply flag, so Apply sends it without the operator ticking
    // it by hand.
    connect(m_delegate, &DeviceGridDelegate::rowEditStarted, this, &TFormDetect::tickApply);
    connect(RGrid, &QTableView::doubleClicked, this, &TFormDetect::RGridDblClick);

    // Count and Apply.
    lblcount = new QLabel(this);
    FlatButton1 = new QPushButton("Apply", this);
    FlatButton1->setMinimumSize(104, 34);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblcount);
    bottom->addStretch();
    bottom->addWidget(FlatButton1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 10, 8, 10); // room for every column without a scroll bar
    layout->addWidget(FlatPanel1);
    layout->addWidget(FlatPanel2, 1);
    layout->addLayout(bottom);

    // Countdown panel, over the grid while a search runs.
    PnlTime = new QFrame(this);
    static_cast<QFrame *>(PnlTime)->setFrameShape(QFrame::Box);
    PnlTime->setAutoFillBackground(true);
    // The caption starts at the full count; startCountdown sets it again each time.
    PnlTimeCaption = new QLabel(countdownCaption(SearchSeconds), PnlTime);
    FlatButton6 = new QPushButton("Stop", PnlTime);
    auto *timeLayout = new QHBoxLayout(PnlTime);
    timeLayout->addWidget(PnlTimeCaption, 1);
    timeLayout->addWidget(FlatButton6);
    // Centred over the fixed 977-pixel width: (977 - 340) / 2 = 318.
    PnlTime->setGeometry((977 - 340) / 2, 230, 340, 56);
    PnlTime->hide();

    // Firmware progress panel, shown only during a transfer.
    FlatPanel3 = new QFrame(this);
    static_cast<QFrame *>(FlatPanel3)->setFrameShape(QFrame::Box);
    FlatPanel3->setAutoFillBackground(true);
    UpdateProgress = new QProgressBar(FlatPanel3);
    UpdateProgress->setAccessibleName("Firmware upgrade progress");
    FUWait = new QLabel(SendingFirmware, FlatPanel3);
    auto *progressLayout = new QVBoxLayout(FlatPanel3);
    progressLayout->addWidget(FUWait);
    progressLayout->addWidget(UpdateProgress);
    // Centred the same way: (977 - 400) / 2 = 288.
    FlatPanel3->setGeometry((977 - 400) / 2, 220, 400, 76);
    FlatPanel3->hide();

    // TimerFINDTimer stops the timer on every tick and restarts it while time remains.
    TimerFIND = new QTimer(this);
    TimerFIND->setInterval(1000);
    connect(TimerFIND, &QTimer::timeout, this, &TFormDetect::TimerFINDTimer);

    connect(FlatButton2, &QPushButton::clicked, this, &TFormDetect::FlatButton2Click);
    connect(FlatButton3, &QPushButton::clicked, this, &TFormDetect::FlatButton3Click);
    connect(FlatButton1, &QPushButton::clicked, this, &TFormDetect::FlatButton1Click);
    connect(FlatButton6, &QPushButton::clicked, this, &TFormDetect::FlatButton6Click);
    connect(FlatButton5, &QPushButton::clicked, this, [this] { FlatButton5Click(TagTelnet); });
    connect(FlatButton4, &QPushButton::clicked, this, [this] { FlatButton5Click(TagWeb); });
    connect(FlatButton8, &QPushButton::clicked, this, &TFormDetect::FlatButton8Click);
    connect(FlatButton10, &QPushButton::clicked, this, &TFormDetect::FlatButton10Click);

    // The configure dialog shares the window's socket: both hold the tool port while they
    // need it, so a search never takes it away from an open dialog, nor the reverse.
    ConfigForm = new TConfigForm(*UDPServer, m_prompter, this);
    // The configure dialog is always shown through this stored function; an Accepted result leads
    // the caller to start a new search.
    showConfigureModal = [](TConfigForm &dialog) {
        // A dialog left open by a double click becomes modal only when shown anew.
        dialog.hide();
        return dialog.exec();
    };

    connect(FlatButton7, &QPushButton::clicked, this, &TFormDetect::FlatButton7Click);
    FlatButton7->setToolTip("Sends a firmware file to the selected device; with several rows selected, to each of "
                            "them in batches");
    FlatButton10->setToolTip("Loads a settings file into the configure dialog; with several rows selected, writes "
                             "it to each of them in batches");
    showFleet = [](TFormFleet &dialog) { dialog.exec(); };

    // Firmware answers reach the transfer through UDPServerUDPRead.
    m_firmware = new FirmwareTransfer(FirmwareOverSocket::broadcastOn(*UDPServer), this);
    connect(m_firmware, &FirmwareTransfer::progress, this,
            [this](qint64 bytes) { UpdateProgress->setValue(int(bytes >> m_progressShift)); });
    connect(m_firmware, &FirmwareTransfer::waitingForCompletion, this, [this] { FUWait->setText(WaitingForComplete); });
    // The caption blinks: shown in even seconds of the wait, empty in odd ones.
    connect(m_firmware, &FirmwareTransfer::completionSecond, this,
            [this](int seconds) { FUWait->setText(seconds % 2 == 0 ? WaitingForComplete : ""); });
    connect(m_firmware, &FirmwareTransfer::finished, this, &TFormDetect::firmwareFinished);

    // Empty when the dialog is cancelled; otherwise the text the dialog accepted, which may be a
    // single address or a range.
    askSearchAddress = [this]() -> std::optional<QString> {
        TFormSearchIP dialog(m_prompter, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.address();
    };

    // With no name there is no local server, and localServerName() returns an empty string.
    if (!localServerName.isEmpty())
        startLocalServer(localServerName);
}

// The other children (socket, search, transfer) are deleted by QWidget afterwards, once the dialog
// has released the port.
TFormDetect::~TFormDetect()
{
    // The dialog lets go of the socket as it goes, so it must go first.
    delete ConfigForm;
}

// Rows outside the list count as not ticked.
bool TFormDetect::applyTicked(int row) const
{
    return row >= 0 && row < m_devices->count() && m_devices->applyTicked(row);
}

// An out-of-range row reads as an empty string, which isValidIp then rejects.
QString TFormDetect::cell(int row, int column) const
{
    return row >= 0 && row < m_devices->count() ? m_devices->text(row, column) : QString();
}

QString TFormDetect::localServerName() const
{
    return m_localServer ? m_localServer->serverName() : QString();
}

// Forgets the last firmware reply, so a later check sees only answers that arrive after this call.
void TFormDetect::clearFirmwareAnswer()
{
    m_firmwareAnswer.clear();
    m_firmwareAnswerReceived = false;
}

// Empties both the search's record of seen devices and the grid, so a device answering again is
// listed once more.
void TFormDetect::clearList()
{
    m_search->clear();
    m_devices->clear();
    RGrid->viewport()->update();
}

// A failure is told to the operator here; callers only stop.
bool TFormDetect::activateSocket()
{
    if (UDPServer->activate())
        return true;
    m_prompter.message(Prompter::Box::Warning, UDPServer->errorString());
    return false;
}

// Both directions reset the count to SearchSeconds. Turning it on shows the panel, starts the
// timer, disables the bar and grid, and activates the socket (a failure is only told). Turning it
// off stops the timer and ends the search.
void TFormDetect::startCountdown(bool on)
{
    m_countdown = SearchSeconds;
    PnlTimeCaption->setText(countdownCaption(m_countdown));
    PnlTime->setVisible(on);
    if (on) {
        PnlTime->raise();
        TimerFIND->start();
    } else {
        TimerFIND->stop();
    }
    FlatPanel1->setEnabled(!on);
    FlatPanel2->setEnabled(!on);
    if (on)
        activateSocket();
    else
        m_search->finish();
}

// A broadcast search sets the mark to -1, so its countdown ends without the "no device" message
// even when nothing answered.
void TFormDetect::FlatButton2Click()
{
    clearList();
    if (!m_search->start()) {
        m_prompter.message(Prompter::Box::Warning, UDPServer->errorString());
        return;
    }
    m_searchMark = -1;
    startCountdown(true);
}

void TFormDetect::FlatButton3Click()
{
    const auto typed = askSearchAddress();
    if (!typed)
        return;
    if (TFormSearchIP::isRange(*typed)) {
        startSweep(*typed);
        return;
    }
    clearList();
    // The mark is the row count after clearing; the message at the end of the countdown appears
    // only if no row was added since.
    m_searchMark = deviceCount();
    // The dialog has checked the text, so every part is 0 to 255.
    const QByteArray bytes = FieldCodec::ipFromText(*typed);
    const QHostAddress address(qFromBigEndian<quint32>(bytes.constData()));
    if (!m_search->start(address)) {
        m_prompter.message(Prompter::Box::Warning, UDPServer->errorString());
        return;
    }
    startCountdown(true);
}

// Stop ends both a sweep still sending requests and the countdown that follows it.
void TFormDetect::FlatButton6Click()
{
    endSweep();
    startCountdown(false);
}

// A sweep sends requests across the range at AddressSweep::DefaultRate, and the usual countdown
// runs only after the last request, to catch late answers.
void TFormDetect::startSweep(const QString &rangeText)
{
    // The dialog has checked the range.
    const auto range = AddressRange::parse(rangeText);
    if (!range)
        return;
    clearList();
    m_searchMark = 0;
    if (!activateSocket())
        return;
    // Any earlier sweep is stopped before a new one takes the socket.
    endSweep();
    m_sweep = new AddressSweep(*UDPServer, m_steadyClock, AddressSweep::DefaultRate, this);
    m_sweep->setTargets({*range});
    // The countdown panel shows the sweep; the countdown itself starts after its last request.
    const auto showProgress = [this](quint64 done, quint64 total) {
        PnlTimeCaption->setText(QStringLiteral("        Sweeping %1 of %2 addresses").arg(done).arg(total));
    };
    connect(m_sweep, &AddressSweep::progress, this, showProgress);
    // When the last request has gone, the normal countdown begins; it also activates the socket
    // again.
    connect(m_sweep, &AddressSweep::finished, this, [this] { startCountdown(true); });
    connect(m_sweep, &AddressSweep::failed, this, [this](const QString &error) {
        startCountdown(false);
        // The message is shown later, not inside the sweep's own signal.
        tellLater(this, m_prompter, Prompter::Box::Warning, error);
    });
    // The panel is set up by hand here, because startCountdown(true) would also start the timer.
    showProgress(0, m_sweep->total());
    PnlTime->show();
    PnlTime->raise();
    FlatPanel1->setEnabled(false);
    FlatPanel2->setEnabled(false);
    // If the sweep cannot start, the countdown is turned off to re-enable the window, the reason
    // is shown, and the sweep is dropped.
    if (!m_sweep->start()) {
        startCountdown(false);
        m_prompter.message(Prompter::Box::Warning, m_sweep->errorString());
        endSweep();
    }
}

// deleteLater rather than delete, so a sweep whose signal is still being handled is not destroyed
// under it.
void TFormDetect::endSweep()
{
    if (!m_sweep)
        return;
    m_sweep->stop();
    m_sweep->deleteLater();
    m_sweep = nullptr;
}

// For example, from 2: the first tick leaves 1 and restarts the timer; the second reaches 0 and
// ends the countdown, which puts the count back at SearchSeconds.
void TFormDetect::TimerFINDTimer()
{
    TimerFIND->stop();
    --m_countdown;
    PnlTimeCaption->setText(countdownCaption(m_countdown));
    // repaint rather than update, so the new number is drawn at once.
    PnlTime->repaint();
    if (m_countdown > 0) {
        TimerFIND->start();
        return;
    }
    startCountdown(false);
    // A single-address search or sweep that added no row says so; a broadcast search (mark -1)
    // never does.
    if (m_searchMark != -1 && deviceCount() == m_searchMark)
        m_prompter.message(Prompter::Box::Information, "There is no calderbeam.");
}

// The same datagram goes to the device search and to the firmware reply check; each ignores what
// is not meant for it.
void TFormDetect::UDPServerUDPRead(const QByteArray &datagram)
{
    m_search->takeDatagram(datagram);
    takeFirmwareAnswer(datagram);
}

void TFormDetect::takeFirmwareAnswer(const QByteArray &datagram)
{
    // Only datagrams that ReceiveRule classifies as a firmware reply are kept; the last one
    // replaces any earlier one.
    if (ReceiveRule::forMainWindow(datagram) != ToolProtocol::FirmwareReply)
        return;
    m_firmwareAnswer = datagram;
    m_firmwareAnswerReceived = true;
    m_firmware->takeAnswer(datagram);
}

void TFormDetect::deviceListed()
{
    lblcount->setText(QStringLiteral("Current : %1").arg(deviceCount()));
}

// Rows outside the list are ignored.
void TFormDetect::tickApply(int row)
{
    if (row >= 0 && row < deviceCount())
        m_devices->setApply(row, true);
}

// Apply works in three passes: it checks the four address columns of every row before anything is
// sent, then rewrites them in plain form, then broadcasts one message for each ticked row. The
// first bad cell is selected and focused, and nothing is sent.
void TFormDetect::FlatButton1Click()
{
    if (deviceCount() == 0) {
        m_prompter.message(Prompter::Box::Warning, NoDevice);
        return;
    }
    for (int row = 0; row < deviceCount(); ++row) {
        for (int column : {ColIp, ColMask, ColGateway, ColCorvanelIp}) {
            if (!FieldCodec::isValidIp(cell(row, column))) {
                m_prompter.message(Prompter::Box::Warning, "Please check the IP''s setting.");
                RGrid->setCurrentCell(row, column);
                RGrid->setFocus();
                return;
            }
        }
    }
    // Every address passed: from here on each one is in the plain form it is sent
    // in, so the grid, the applied IP, arp, telnet and the browser all agree with it.
    for (int row = 0; row < deviceCount(); ++row) {
        for (int column : {ColIp, ColMask, ColGateway, ColCorvanelIp})
            m_devices->setText(row, column, FieldCodec::plainIp(cell(row, column)));
    }
    int sent = 0;
    for (int row = 0; row < deviceCount(); ++row) {
        if (!applyTicked(row))
            continue;
        const SetAddressMessage message{cell(row, ColMac),     cell(row, ColIp),          cell(row, ColGateway),
                                        cell(row, ColMask),    cell(row, ColCorvanelIp), cell(row, ColName)};
        QByteArray bytes;
        // A field the codec cannot encode stops the loop: rows already sent stay marked applied,
        // and later rows are not sent.
        try {
            bytes = message.build();
        } catch (const CodecError &e) {
            m_prompter.message(Prompter::Box::Warning, e.text());
            return;
        }
        // Activated for every row, so a socket released by another window in between is taken back
        // before each send.
        if (!activateSocket())
            return;
        UDPServer->setBroadcastPermission(true);
        if (!UDPServer->broadcast(bytes)) {
            m_prompter.message(Prompter::Box::Warning, UDPServer->errorString());
            return;
        }
        // Marking a row applied is what later lets telnet, web and the fleet dialogs use its new
        // address.
        m_devices->markApplied(row);
        ++sent;
    }
    // For example, with two rows sent: "2 Device(s) ' configuration is Successful".
    if (sent == 0)
        m_prompter.message(Prompter::Box::Information, "No device is applied.");
    else
        m_prompter.message(Prompter::Box::Information,
                           QString::number(sent) + " Device(s) " + "'" + " configuration is Successful");
}

void TFormDetect::FlatButton5Click(int tag)
{
    if (deviceCount() == 0) {
        m_prompter.message(Prompter::Box::Warning, NoDevice);
        return;
    }
    // Uses the last current row, not the whole selection.
    const int row = m_selectedRow;
    if (row < 0 || row >= deviceCount())
        return;
    // Written as typed, "010.0.0.77" would reach arp as the octal 8.0.0.63. Only an
    // address goes to arp, telnet or the browser: any other text could be an option.
    const QString ip = FieldCodec::plainIp(cell(row, ColIp));
    // Telnet and the browser go to the applied address, the one the device answers at; the address
    // typed in the IP column may not be in use yet.
    const QString appliedIp = FieldCodec::plainIp(cell(row, ColAppliedIp));
    const QString failed = tag == TagWeb ? QStringLiteral("Web browser could not be started.")
                                         : QStringLiteral("Telnet could not be started.");
    if (!FieldCodec::isValidIp(appliedIp)) {
        m_prompter.message(Prompter::Box::Warning,
                           failed + QStringLiteral("\r<%1> is not an IPv4 address.").arg(appliedIp));
        return;
    }
    // A static ARP entry helps reach a device whose address is outside the PC's subnet;
    // whether it works (it needs privileges) does not matter.
    QString mac = cell(row, ColMac);
    if (FieldCodec::isValidIp(ip))
        m_launcher.startDetached("arp", {"-s", ip, mac.replace('-', ':')});
    if (ip != appliedIp)
        m_prompter.message(Prompter::Box::Information,
                           "You do not apply the new ip. so, This time use the previous IP");
    QString reason;
    // openUrl fills in a reason when it fails, and openTelnet does not, so a telnet failure gets
    // the default text below.
    if (tag == TagWeb ? m_launcher.openUrl("http://" + appliedIp, reason) : m_launcher.openTelnet(appliedIp))
        return;
    if (reason.isEmpty())
        reason = QStringLiteral("No terminal emulator with a telnet client was found.");
    m_prompter.message(Prompter::Box::Warning, failed + "\r" + reason);
}

// True only when the grid has rows and the last current row is one of them.
bool TFormDetect::hasSelectedDevice() const
{
    return deviceCount() > 0 && m_selectedRow >= 0 && m_selectedRow < deviceCount();
}

// The window lets go of the port before the dialog prepares, since the dialog holds it from its
// preparation until it closes. False when no row is selected or the dialog refuses.
bool TFormDetect::prepareConfigure()
{
    if (!hasSelectedDevice())
        return false;
    UDPServer->deactivate();
    const int row = m_selectedRow;
    return ConfigForm->prepareForDevice(cell(row, ColModel), cell(row, ColMac), cell(row, ColVersion));
}

// The dialog's reject reports Accepted when any group was changed, so a changed device is searched
// for again.
void TFormDetect::FlatButton8Click()
{
    if (!prepareConfigure())
        return;
    if (showConfigureModal(*ConfigForm) == QDialog::Accepted)
        FlatButton2Click();
}

// A double click shows the dialog without blocking; showConfigureModal hides it again before a
// modal exec.
void TFormDetect::RGridDblClick()
{
    if (!prepareConfigure())
        return;
    ConfigForm->show();
    ConfigForm->raise();
    ConfigForm->activateWindow();
}

// With more than one row selected, the file goes to every selected device through the fleet
// dialog; otherwise it is loaded into the configure dialog for the current row.
void TFormDetect::FlatButton10Click()
{
    if (const QList<int> rows = selectedRows(); rows.size() > 1) {
        configureSelected(rows);
        return;
    }
    if (!hasSelectedDevice())
        return;
    UDPServer->deactivate();
    const auto fileName = askSettingsFile();
    if (!fileName)
        return;
    const int row = m_selectedRow;
    if (!ConfigForm->prepareFromFile(*fileName, cell(row, ColModel), cell(row, ColMac), cell(row, ColVersion)))
        return;
    if (showConfigureModal(*ConfigForm) == QDialog::Accepted)
        FlatButton2Click();
}

// The local server lets a second start of the tool bring this window forward.
void TFormDetect::startLocalServer(const QString &name)
{
    m_localServer = new QLocalServer(this);
    // Only this user's monitor may raise the window.
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Listening fails when the name is in use. If a probe connects within 200 ms, another live
    // tool owns it and this one gives up. Otherwise the stale name is removed and listening is
    // tried once more.
    if (!m_localServer->listen(name)) {
        // A name left over from a tool that crashed is taken over; a live tool keeps it.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200))
            return;
        QLocalServer::removeServer(name);
        if (!m_localServer->listen(name))
            return;
    }
    // Whatever a connection sends is not read: each pending connection is closed, and any
    // connection raises the window.
    connect(m_localServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *connection = m_localServer->nextPendingConnection()) {
            connection->disconnectFromServer();
            connection->deleteLater();
        }
        raiseWindow();
    });
}

// showNormal first, because raise and activateWindow do not restore a minimized window.
void TFormDetect::raiseWindow()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// The selection model lists rows in click order; sorting gives ascending rows, for example 5, 1, 3
// becomes 1, 3, 5.
QList<int> TFormDetect::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : RGrid->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Each device keeps its MAC. The address is left empty when the applied IP is not a plain address
// or is 0.0.0.0.
QList<FleetDevice> TFormDetect::fleetDevices(const QList<int> &rows) const
{
    QList<FleetDevice> devices;
    for (int row : rows) {
        FleetDevice device{cell(row, ColMac), {}};
        // The address the device answers at; one it has not got yet (0.0.0.0) reaches nothing.
        const auto address = Ipv4Address::plain(cell(row, ColAppliedIp));
        if (address && *address != QLatin1String("0.0.0.0"))
            device.address = QHostAddress(*address);
        devices << device;
    }
    return devices;
}

// "image", when no such file exists, becomes "image.bin"; an existing file without an extension is
// kept as it is.
std::optional<QString> TFormDetect::askFirmwareFile()
{
    const auto chosen = m_prompter.openFileName(OpenDialog2Title, OpenDialog2FileName, OpenDialog2Filter);
    if (!chosen)
        return std::nullopt;
    QString path = *chosen;
    // A name typed without an extension means the .bin file of that name.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path))
        path += QStringLiteral(".") + OpenDialog2DefaultExt;
    return path;
}

std::optional<QString> TFormDetect::askSettingsFile()
{
    return m_prompter.openFileName("Import Configuration from file", "default.tvq",
                                   "All files (*);;Tolvenic files (*.tvq)");
}

// A file over MaxStreamedImage is refused before the dialog opens, so no device gets part of an
// image.
void TFormDetect::upgradeSelected(const QList<int> &rows)
{
    const auto chosen = askFirmwareFile();
    if (!chosen)
        return;
    const QString path = *chosen;
    // Read once for every device, before any of them is sent a block.
    QByteArray image;
    QString error;
    switch (InputFile::read(path, FirmwareTransfer::MaxStreamedImage, image, error)) {
    case InputFile::Result::Complete:
        break;
    case InputFile::Result::TooLarge:
        m_prompter.message(Prompter::Box::Warning,
                           QStringLiteral("%1 is larger than 16 MiB: it is not a firmware image.").arg(path));
        return;
    case InputFile::Result::Failed:
        m_prompter.message(Prompter::Box::Warning, error);
        return;
    }
    TFormFleet dialog(*UDPServer, m_prompter, fleetDevices(rows), image, path, this);
    showFleet(dialog);
}

// The file is loaded and all its records built before the dialog opens; any failure shows the file
// name and the reason on two lines, and no device is sent anything.
void TFormDetect::configureSelected(const QList<int> &rows)
{
    const auto fileName = askSettingsFile();
    if (!fileName)
        return;
    SettingsFile settings;
    QString error;
    bool ok = SettingsFile::load(*fileName, settings, error);
    if (ok) {
        // A field that cannot be written sends nothing to any device.
        try {
            settings.buildRecords();
        } catch (const CodecError &e) {
            error = e.text();
            ok = false;
        }
    }
    if (!ok) {
        m_prompter.message(Prompter::Box::Warning, QStringLiteral("%1\r%2").arg(*fileName, error));
        return;
    }
    TFormFleet dialog(*UDPServer, m_prompter, fleetDevices(rows), settings, *fileName, this);
    showFleet(dialog);
}

// The batch path is taken only when more than one row is selected and no single transfer is
// running. Otherwise one device, the current row, is upgraded, and only when no transfer is
// already running.
void TFormDetect::FlatButton7Click()
{
    if (const QList<int> rows = selectedRows(); rows.size() > 1 && !m_firmware->isRunning()) {
        upgradeSelected(rows);
        return;
    }
    if (deviceCount() == 0 || m_selectedRow < 0 || m_selectedRow >= deviceCount() || m_firmware->isRunning())
        return;
    FUWait->setText(SendingFirmware);
    UDPServer->deactivate();
    const auto chosen = askFirmwareFile();
    if (!chosen)
        return;
    const QString path = *chosen;

    setFirmwareRunning(true);
    // A missing file gives -1, and the range becomes 1. A 5,368,709,120-byte file needs a shift of
    // 2, giving 1,342,177,280, which fits an int.
    const qint64 size = QFileInfo::exists(path) ? QFileInfo(path).size() : -1;
    m_progressShift = 0;
    while ((size >> m_progressShift) > std::numeric_limits<int>::max())
        ++m_progressShift;
    // A range of 0 to 0 would turn the bar into a busy indicator; an empty file shows 0 %.
    UpdateProgress->setRange(0, int(std::max<qint64>(size >> m_progressShift, 1)));
    UpdateProgress->setValue(0);
    FUWait->show();
    FlatPanel3->show();
    FlatPanel3->raise();
    // If the transfer cannot start, the panel and buttons are restored and its reason is shown.
    if (!m_firmware->startFile(cell(m_selectedRow, ColMac), path)) {
        // Nothing was sent: the window is as before, and the operator learns why.
        FlatPanel3->hide();
        setFirmwareRunning(false);
        m_prompter.message(Prompter::Box::Warning, m_firmware->errorString());
    }
}

// Runs on every end of a transfer; a cancel (from closeEvent) ends silently.
void TFormDetect::firmwareFinished()
{
    FUWait->hide();
    FlatPanel3->hide();
    setFirmwareRunning(false);
    // The transfer ends on a device's answer: the box comes once that is handled.
    switch (m_firmware->outcome()) {
    case FirmwareTransfer::Outcome::Succeeded:
        tellLater(this, m_prompter, Prompter::Box::Information, "Updating firmware was successful");
        break;
    case FirmwareTransfer::Outcome::Cancelled:
        break;
    default:
        // The step that failed on a second line: which block, the end, or a fault on this PC.
        tellLater(this, m_prompter, Prompter::Box::Warning,
                  "Updating firmware was failed\r" + m_firmware->errorString());
        break;
    }
}

// Disables the button bar and grid while a transfer runs.
void TFormDetect::setFirmwareRunning(bool on)
{
    FlatPanel1->setEnabled(!on);
    FlatPanel2->setEnabled(!on);
    // Apply would send on the socket the transfer waits on.
    FlatButton1->setEnabled(!on);
}

// Closing during a transfer needs confirmation; the transfer is cancelled before the window
// closes, and a refusal leaves it running.
void TFormDetect::closeEvent(QCloseEvent *event)
{
    if (m_firmware->isRunning()) {
        if (!m_prompter.confirm("A firmware upgrade is running.\rStop it and close the window?")) {
            event->ignore();
            return;
        }
        m_firmware->cancel();
    }
    QWidget::closeEvent(event);
}
