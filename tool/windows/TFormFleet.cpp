/*
 * Runs one batched rollout over a list of devices, either a firmware upgrade or a settings import,
 * and shows each device's batch, state, progress and reason in a table. The two public
 * constructors choose the job kind and delegate to a shared one that only builds widgets.
 * StartClick parses the batch text, activates the shared socket for this dialog and builds a
 * FleetRollout whose factory makes a FirmwareFleetJob or ConfigFleetJob per device. The rollout's
 * deviceChanged refreshes one row through showDevice, and finished releases the socket, writes the
 * summary and emits rolloutFinished. Close and Escape stop a running rollout only after
 * confirmation; the destructor stops it without asking.
 */
#include "tool/windows/TFormFleet.h"

#include "common/Prompter.h"
#include "tool/logic/BatchPlan.h"
#include "tool/logic/ConfigFleetJob.h"
#include "tool/logic/FirmwareAnswerRouter.h"
#include "tool/logic/FirmwareFleetJob.h"
#include "tool/logic/FleetReport.h"
#include "tool/logic/FleetRollout.h"
#include "tool/logic/ToolSocket.h"
#include "tool/windows/TellLater.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Header text and width per column index, 0 to ColumnCount-1; the items the constructor places at
// ColBatch, ColMac and so on sit under the right header only while the enum follows this order.
const char *const Titles[TFormFleet::ColumnCount] = {"Batch", "MAC Address", "IP Address", "State", "Progress", "Reason"};
const int Widths[TFormFleet::ColumnCount] = {48, 130, 110, 90, 150, 300};
} // namespace

// The caption counts the devices, so 12 devices give "Upgrade Firmware of 12 devices"; m_upgrade
// and m_image are set after delegation, before StartClick reads them.
TFormFleet::TFormFleet(ToolSocket &socket, Prompter &prompter, const QList<FleetDevice> &devices,
                       const QByteArray &image, const QString &fileName, QWidget *parent)
    : TFormFleet(socket, prompter, devices, QStringLiteral("Upgrade Firmware of %1 devices").arg(devices.size()),
                 fileName, parent)
{
    m_upgrade = true;
    m_image = image;
}

// m_upgrade false makes StartClick's factory build a ConfigFleetJob from m_settings for each
// device.
TFormFleet::TFormFleet(ToolSocket &socket, Prompter &prompter, const QList<FleetDevice> &devices,
                       const SettingsFile &settings, const QString &fileName, QWidget *parent)
    : TFormFleet(socket, prompter, devices, QStringLiteral("Configure %1 devices").arg(devices.size()), fileName,
                 parent)
{
    m_upgrade = false;
    m_settings = settings;
}

// Builds the widgets only; the socket is not touched until StartClick.
TFormFleet::TFormFleet(ToolSocket &socket, Prompter &prompter, const QList<FleetDevice> &devices,
                       const QString &caption, const QString &fileName, QWidget *parent)
    : QDialog(parent)
    , m_socket(socket)
    , m_prompter(prompter)
    , m_devices(devices)
{
    setObjectName("TFormFleet");
    setWindowTitle(caption);
    resize(900, 520);

    FileLabel = new QLabel(QStringLiteral("File: %1").arg(QFileInfo(fileName).fileName()), this);
    FileLabel->setToolTip(fileName);
    FileLabel->setAccessibleName("File");

    // The text is parsed only when Start is clicked, so an invalid edit is reported then.
    BatchesEdit = new QLineEdit(QString::fromLatin1(BatchPlan::DefaultText), this);
    BatchesEdit->setAccessibleName("Batches");
    BatchesEdit->setToolTip("Batch sizes, numbers or shares of all devices: the first batch runs alone, the last "
                            "size repeats");
    ParallelSpin = new QSpinBox(this);
    // Passed to FleetRollout as the number of devices worked on at once within a batch.
    ParallelSpin->setRange(1, 256);
    ParallelSpin->setValue(8);
    ParallelSpin->setAccessibleName("Parallel");
    ParallelSpin->setToolTip("Devices worked on at once within a batch");
    MaxFailSpin = new QSpinBox(this);
    // Passed to FleetRollout as a percentage; by the tooltip's rule the default 0 means a single
    // failure in a batch is already above the limit.
    MaxFailSpin->setRange(0, 100);
    MaxFailSpin->setValue(0);
    MaxFailSpin->setSuffix(" %");
    MaxFailSpin->setAccessibleName("Stop above % failed");
    MaxFailSpin->setToolTip("When more than this share of a batch fails, no new device starts");
    BatchesEdit->setMinimumWidth(160);
    ParallelSpin->setMinimumWidth(80);
    MaxFailSpin->setMinimumWidth(80);
    auto *settingsForm = new QFormLayout;
    settingsForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    settingsForm->addRow("Batches", BatchesEdit);
    settingsForm->addRow("Parallel", ParallelSpin);
    settingsForm->addRow("Stop above % failed", MaxFailSpin);

    // One row per device in list order, so a row index equals the device index that deviceChanged
    // reports to showDevice.
    DeviceTable = new QTableWidget(int(m_devices.size()), ColumnCount, this);
    DeviceTable->setAccessibleName("Devices");
    DeviceTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DeviceTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    DeviceTable->verticalHeader()->hide();
    DeviceTable->verticalHeader()->setDefaultSectionSize(22);
    DeviceTable->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < ColumnCount; ++c) {
        DeviceTable->setHorizontalHeaderItem(c, new QTableWidgetItem(Titles[c]));
        DeviceTable->setColumnWidth(c, Widths[c]);
    }
    for (int row = 0; row < m_devices.size(); ++row) {
        DeviceTable->setItem(row, ColBatch, new QTableWidgetItem);
        DeviceTable->setItem(row, ColMac, new QTableWidgetItem(m_devices[row].mac));
        DeviceTable->setItem(row, ColAddress, new QTableWidgetItem(m_devices[row].address.toString()));
        DeviceTable->setItem(row, ColState, new QTableWidgetItem("waiting"));
        DeviceTable->setItem(row, ColReason, new QTableWidgetItem);
        // m_bars keeps the bars in row order; the range 0 to 1000 is tenths of a per cent.
        auto *bar = new QProgressBar(DeviceTable);
        bar->setRange(0, 1000);
        bar->setValue(0);
        bar->setAccessibleName(QStringLiteral("Progress of %1").arg(m_devices[row].mac));
        DeviceTable->setCellWidget(row, ColProgress, bar);
        m_bars << bar;
    }

    SummaryLabel = new QLabel(QStringLiteral("%1 devices, not started").arg(m_devices.size()), this);
    SummaryLabel->setAccessibleName("Summary");
    SummaryLabel->setWordWrap(true);
    StartButton = new QPushButton("Start", this);
    StartButton->setAccessibleName("Start");
    StopButton = new QPushButton("Stop", this);
    StopButton->setAccessibleName("Stop");
    // Enabled by StartClick and disabled again when the rollout finishes.
    StopButton->setEnabled(false);
    CloseButton = new QPushButton("Close", this);
    CloseButton->setAccessibleName("Close");
    for (QPushButton *button : {StartButton, StopButton, CloseButton}) {
        button->setAutoDefault(false);
        button->setMinimumSize(104, 30);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SummaryLabel, 1);
    buttons->addWidget(StartButton);
    buttons->addWidget(StopButton);
    buttons->addWidget(CloseButton);

    auto *top = new QHBoxLayout;
    top->addLayout(settingsForm);
    top->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FileLabel);
    layout->addLayout(top);
    layout->addWidget(DeviceTable, 1);
    layout->addLayout(buttons);

    connect(StartButton, &QPushButton::clicked, this, &TFormFleet::StartClick);
    connect(StopButton, &QPushButton::clicked, this, &TFormFleet::StopClick);
    // close() goes through closeEvent, so a running rollout is confirmed before it is stopped.
    connect(CloseButton, &QPushButton::clicked, this, &TFormFleet::close);
}

// The rollout, whose jobs were handed m_socket, is stopped and released before the dialog gives up
// the socket.
TFormFleet::~TFormFleet()
{
    if (isRunning())
        m_rollout->stop();
    m_rollout.reset();
    m_socket.deactivate(this);
}

bool TFormFleet::isRunning() const
{
    // False both before Start and after the rollout has finished.
    return m_rollout && m_rollout->isRunning();
}

// The factory reads these members each time it makes a job, so only jobs made after this call use
// the new waits.
void TFormFleet::setWaits(int blockWaitMs, int completionWaitMs, int configTimeoutMs)
{
    m_blockWaitMs = blockWaitMs;
    m_completionWaitMs = completionWaitMs;
    m_configTimeoutMs = configTimeoutMs;
}

void TFormFleet::StartClick()
{
    if (m_rollout)
        return; // one run per dialog: its table is the run's report
    QString error;
    // On a parse error the warning shows the parser's text and focus returns to the field; nothing
    // is started.
    const auto plan = BatchPlan::parse(BatchesEdit->text(), &error);
    if (!plan) {
        m_prompter.message(Prompter::Box::Warning, error);
        BatchesEdit->setFocus();
        return;
    }
    // If activation fails the socket's error string is shown and no rollout exists, so Start can
    // be pressed again.
    if (!m_socket.activate(this)) {
        m_prompter.message(Prompter::Box::Warning, m_socket.errorString());
        return;
    }
    // A fresh router listens on the socket for each run; every FirmwareFleetJob of the run shares
    // it.
    m_router = std::make_unique<FirmwareAnswerRouter>();
    m_router->listenTo(m_socket);
    FleetJobFactory factory;
    if (m_upgrade) {
        // The lambdas capture this; they run only inside m_rollout, which the destructor releases
        // while the members they read still exist.
        factory = [this](const FleetDevice &device) -> std::unique_ptr<FleetJob> {
            return std::make_unique<FirmwareFleetJob>(device, m_image, m_socket, *m_router, m_blockWaitMs,
                                                      m_completionWaitMs);
        };
    } else {
        factory = [this](const FleetDevice &device) -> std::unique_ptr<FleetJob> {
            return std::make_unique<ConfigFleetJob>(device, m_settings, m_socket, m_configTimeoutMs);
        };
    }
    // plan->sizes turns the batch text into concrete batch sizes for this device count.
    m_rollout = std::make_unique<FleetRollout>(m_devices, plan->sizes(int(m_devices.size())), ParallelSpin->value(),
                                               MaxFailSpin->value(), factory);
    // Batch numbers are known only once the rollout has assigned them.
    for (int row = 0; row < m_devices.size(); ++row)
        DeviceTable->item(row, ColBatch)->setText(QString::number(m_rollout->devices()[size_t(row)].batch));
    connect(m_rollout.get(), &FleetRollout::deviceChanged, this, &TFormFleet::showDevice);
    connect(m_rollout.get(), &FleetRollout::finished, this, &TFormFleet::finished);
    // Frozen so the values on screen match the ones the run uses.
    for (QWidget *w : std::initializer_list<QWidget *>{BatchesEdit, ParallelSpin, MaxFailSpin, StartButton})
        w->setEnabled(false);
    StopButton->setEnabled(true);
    SummaryLabel->setText("Running...");
    // Started after the connections, so no deviceChanged or finished signal goes unseen.
    m_rollout->start();
}

void TFormFleet::StopClick()
{
    if (isRunning())
        m_rollout->stop();
}

void TFormFleet::showDevice(int index)
{
    // index is both the rollout's device index and the table row.
    const FleetRollout::Device &d = m_rollout->devices()[size_t(index)];
    DeviceTable->item(index, ColState)->setText(FleetRollout::stateName(d.state));
    DeviceTable->item(index, ColReason)->setText(d.reason);
    QProgressBar *bar = m_bars[index];
    // A device with total 0 keeps its bar; otherwise done 3,500,000 of total 7,000,000 gives 500,
    // shown as 50 %, and min caps it at 1000 if done exceeds total.
    if (d.total > 0) {
        // In tenths of a per cent, so an image of any size fits the bar's int.
        bar->setRange(0, 1000);
        bar->setValue(int(std::min<qint64>(1000, d.done * 1000 / d.total)));
    }
    // Success fills the bar even when no total was ever reported.
    if (d.state == FleetRollout::State::Succeeded)
        bar->setValue(bar->maximum());
    // Keeps the device now being worked on in view.
    if (d.state == FleetRollout::State::Running)
        DeviceTable->scrollToItem(DeviceTable->item(index, ColState));
}

void TFormFleet::finished()
{
    // Released as soon as the run ends, not only when the dialog is destroyed.
    m_socket.deactivate(this);
    StopButton->setEnabled(false);
    const QString summary = FleetReport::summary(*m_rollout);
    SummaryLabel->setText(summary);
    emit rolloutFinished();
    // Information only when every device succeeded, otherwise Warning; rolloutFinished is emitted
    // before this message is passed on.
    tellLater(this, m_prompter,
              m_rollout->outcome() == FleetRollout::Outcome::AllSucceeded ? Prompter::Box::Information
                                                                          : Prompter::Box::Warning,
              summary);
}

bool TFormFleet::confirmStop()
{
    // Nothing running: closing goes ahead without a question; after a refusal the rollout keeps
    // running and false is returned.
    if (!isRunning())
        return true;
    if (!m_prompter.confirm("Devices are being worked on.\rStop them and close the window?"))
        return false;
    m_rollout->stop();
    return true;
}

void TFormFleet::closeEvent(QCloseEvent *event)
{
    if (!confirmStop()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormFleet::reject()
{
    // Escape, like the close button, asks first while devices are being worked on.
    if (confirmStop())
        QDialog::reject();
}
