#include "tool/windows/TConfigForm.h"

#include "common/Prompter.h"
#include "tool/logic/AddressKeyFilter.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/MacRequest.h"
#include "tool/protocol/NetworkRecord.h"
#include "tool/protocol/OptionList.h"
#include "tool/protocol/PortOperationRecord.h"
#include "tool/protocol/PortSerialRecord.h"
#include "tool/protocol/ReceiveRule.h"
#include "tool/protocol/SettingsFile.h"
#include "tool/protocol/ToolProtocol.h"
#include "tool/windows/ConfigGridDelegate.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using Kind = ConfigGridDelegate::Kind;
using namespace ToolProtocol;

namespace {
constexpr int NameTypedLimit = 15;
const char *const KeysProperty = "toolKeys"; // "address" or "port"

QVector<ConfigGridDelegate::Column> opColumns()
{
    return {
        {"No", 31, Kind::ReadOnly},
        {"Port Alias", 96, Kind::Text, AliasSize},
        {"Operation", 99, Kind::DropDown, 0, OptionList::operations().options()},
        {"Src Port", 45, Kind::Number},
        {"Type", 60, Kind::TypedText, 0, OptionList::portTypes().options()},
        {"Dest IP", 95, Kind::Text, 15},
        {"Dest Port", 45, Kind::Number},
        {"Alive", 39, Kind::Number},
        {"Latency", 40, Kind::Number},
        {"Nodelay", 41, Kind::Check},
    };
}

QVector<ConfigGridDelegate::Column> serialColumns()
{
    return {
        {"No", 31, Kind::ReadOnly},
        {"Interface", 81, Kind::DropDown, 0, OptionList::interfaces().options()},
        {"Baudrate", 73, Kind::DropDown, 0, OptionList::baudRates().options()},
        {"Data Bit", 80, Kind::DropDown, 0, OptionList::dataBits().options()},
        {"Stop Bit", 72, Kind::TypedText, 0, OptionList::stopBits().options()},
        {"Parity", 58, Kind::DropDown, 0, OptionList::parities().options()},
        {"Flow Control", 91, Kind::TypedText, 0, OptionList::flowControls().options()},
    };
}

// Reads a port record and fills its row; a record whose read stopped at a choice byte
// beyond its list fills what was read before it, then the error goes on to the caller.
template <typename Record, typename Fill>
bool readAndFill(const QByteArray &datagram, Fill fill)
{
    Record record;
    try {
        if (!Record::read(datagram, record))
            return false;
    } catch (const CodecError &) {
        fill(record, true);
        throw;
    }
    fill(record, false);
    return true;
}

QComboBox *choiceCombo(const OptionList &list, const QString &name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->addItems(list.options());
    combo->setAccessibleName(name);
    return combo;
}
} // namespace

TConfigForm::TConfigForm(ToolSocket &socket, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_socket(socket)
    , m_prompter(prompter)
{
    setObjectName("TConfigForm");
    setWindowTitle("Configure");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(793, 416);

    // Left column: what the dialog shows.
    auto *left = new QVBoxLayout;
    const auto valueLabel = [&](const QString &caption, QLabel *&value) {
        auto *title = new QLabel(caption, this);
        value = new QLabel("N/A", this);
        // Named by what it shows (the model, the MAC), labelled by its caption: a
        // fixed accessible name would hide the value from a screen reader.
        title->setBuddy(value);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        left->addWidget(title);
        left->addWidget(value);
        left->addSpacing(10);
    };
    valueLabel("Model :", ProductLabel);
    valueLabel("MAC Address :", MACLabel);
    valueLabel("Firmware Version :", VersionLabel);
    left->addStretch();

    // Right: the three pages.
    ConfigTab = new QTabWidget(this);
    ConfigTab->setAccessibleName("Configuration pages");
    tabPanel1 = new QWidget;
    tabPanel2 = new QWidget;
    tabPanel3 = new QWidget;
    tabPanel1->setObjectName("tabPanel1");
    tabPanel2->setObjectName("tabPanel2");
    tabPanel3->setObjectName("tabPanel3");
    ConfigTab->addTab(tabPanel1, "Network");
    ConfigTab->addTab(tabPanel2, "Operation Mode");
    ConfigTab->addTab(tabPanel3, "Serial Option");
    buildNetworkPage();
    m_opDelegate = new ConfigGridDelegate(opColumns(), this);
    m_serialDelegate = new ConfigGridDelegate(serialColumns(), this);
    OpGrid = buildGrid(tabPanel2, m_opDelegate, "Operation Mode");
    SerialGrid = buildGrid(tabPanel3, m_serialDelegate, "Serial Option");
    OpGrid->setObjectName("OpGrid");
    SerialGrid->setObjectName("SerialGrid");
    connect(OpGrid, &QTableWidget::itemChanged, this, [this] {
        if (!m_fillingGrids)
            m_operationChanged = true;
    });
    connect(SerialGrid, &QTableWidget::itemChanged, this, [this] {
        if (!m_fillingGrids)
            m_serialChanged = true;
    });

    // Bottom: the buttons.
    FlatButton9 = new QPushButton("Export", this);
    FlatButton1 = new QPushButton("Apply", this);
    FlatButton2 = new QPushButton("Cancel", this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {FlatButton9, FlatButton1, FlatButton2}) {
        button->setMinimumSize(96, 30);
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    connect(FlatButton9, &QPushButton::clicked, this, &TConfigForm::FlatButton9Click);
    connect(FlatButton1, &QPushButton::clicked, this, &TConfigForm::FlatButton1Click);
    connect(FlatButton2, &QPushButton::clicked, this, &TConfigForm::FlatButton2Click);

    auto *middle = new QHBoxLayout;
    auto *leftBox = new QWidget(this);
    leftBox->setLayout(left);
    leftBox->setFixedWidth(150);
    middle->addWidget(leftBox);
    middle->addWidget(ConfigTab, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);

    connect(&m_socket, &ToolSocket::datagramReceived, this,
            [this](const QByteArray &datagram) { ConfigUDPUDPRead(datagram); });
}

TConfigForm::~TConfigForm()
{
    m_socket.deactivate(this);
}

void TConfigForm::buildNetworkPage()
{
    const auto edit = [this](const QString &name, int maxLength, const char *keys) {
        auto *e = new QLineEdit(tabPanel1);
        e->setAccessibleName(name);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        e->setProperty(KeysProperty, keys);
        e->installEventFilter(this);
        return e;
    };
    DeviceNameText = edit("Device Name", 0, "name");
    NetworkTypeCombo = choiceCombo(OptionList::networkTypes(), "Network Type", tabPanel1);
    IPAddressText = edit("IP Address", 15, "address");
    SubnetMaskText = edit("Subnet Mask", 15, "address");
    GatewayText = edit("Gateway", 15, "address");
    DNSText = edit("DNS", 15, "address");
    CorvanelIPText = edit("Corvanel", 15, "address");
    CorvanelPortText = edit("Corvanel Port", 5, "port");
    CorvanelPortText->setFixedWidth(60);
    TelnetCombo = choiceCombo(OptionList::services(), "Telnet", tabPanel1);
    SSHCombo = choiceCombo(OptionList::services(), "SSH", tabPanel1);
    FTPCombo = choiceCombo(OptionList::services(), "FTP", tabPanel1);
    WEBCombo = choiceCombo(OptionList::services(), "WEB", tabPanel1);
    LANPortPanel = new QGroupBox("LAN(Sub) Network", tabPanel1);
    LANPortPanel->setAccessibleName("LAN(Sub) Network");
    BridgeCombo = choiceCombo(OptionList::networkBridge(), "Network Bridge", LANPortPanel);
    BridgeCombo->setCurrentIndex(-1);
    IPAddressText2 = edit("LAN IP Address", 15, "address");
    SubnetMaskText2 = edit("LAN Subnet Mask", 15, "address");
    IPAddressText2->setParent(LANPortPanel);
    SubnetMaskText2->setParent(LANPortPanel);

    auto *wan = new QGroupBox("WAN(Main) Network", tabPanel1);
    wan->setAccessibleName("WAN(Main) Network");
    auto *wanForm = new QFormLayout(wan);
    wanForm->addRow("Device Name", DeviceNameText);
    wanForm->addRow("Network Type", NetworkTypeCombo);
    for (QLineEdit *e : {IPAddressText, SubnetMaskText, GatewayText, DNSText}) {
        auto *label = new QLabel(e->accessibleName(), wan);
        label->setBuddy(e);
        m_addressLabels << label;
        wanForm->addRow(label, e);
    }

    auto *services = new QGroupBox("Network Services", tabPanel1);
    services->setAccessibleName("Network Services");
    auto *servicesForm = new QFormLayout(services);
    auto *corvanel = new QHBoxLayout;
    corvanel->addWidget(CorvanelIPText, 1);
    corvanel->addWidget(new QLabel(":", services));
    corvanel->addWidget(CorvanelPortText);
    servicesForm->addRow("Corvanel", corvanel);
    servicesForm->addRow("Telnet", TelnetCombo);
    servicesForm->addRow("SSH", SSHCombo);
    servicesForm->addRow("FTP", FTPCombo);
    servicesForm->addRow("WEB", WEBCombo);

    auto *lanForm = new QFormLayout(LANPortPanel);
    lanForm->addRow("Network Bridge", BridgeCombo);
    for (QLineEdit *e : {IPAddressText2, SubnetMaskText2}) {
        auto *label = new QLabel(e->accessibleName().mid(4), LANPortPanel); // "IP Address", "Subnet Mask"
        label->setBuddy(e);
        m_lanLabels << label;
        lanForm->addRow(label, e);
    }
    LANPortPanel->hide();

    auto *grid = new QGridLayout(tabPanel1);
    grid->addWidget(wan, 0, 0);
    grid->addWidget(services, 0, 1);
    grid->addWidget(LANPortPanel, 1, 0);
    grid->setRowStretch(2, 1);

    for (QLineEdit *e : {DeviceNameText, IPAddressText, SubnetMaskText, GatewayText, DNSText, CorvanelIPText,
                         CorvanelPortText, IPAddressText2, SubnetMaskText2})
        connect(e, &QLineEdit::textChanged, this, [this] { m_networkChanged = true; });
    connect(NetworkTypeCombo, &QComboBox::activated, this, [this] {
        m_networkChanged = true;
        applyNetworkType();
    });
    connect(BridgeCombo, &QComboBox::activated, this, [this] {
        m_networkChanged = true;
        applyBridge();
    });
    // A service change is a change of the network record too, or Apply would not write it.
    for (QComboBox *combo : {TelnetCombo, SSHCombo, FTPCombo, WEBCombo})
        connect(combo, &QComboBox::activated, this, [this] { m_networkChanged = true; });
}

QTableWidget *TConfigForm::buildGrid(QWidget *page, ConfigGridDelegate *delegate, const QString &name)
{
    const auto &columns = delegate->columns();
    auto *grid = new QTableWidget(0, int(columns.size()), page);
    grid->setAccessibleName(name);
    grid->setItemDelegate(delegate);
    QStringList titles;
    for (const auto &column : columns)
        titles << column.title;
    grid->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < columns.size(); ++c)
        grid->setColumnWidth(c, columns[c].width);
    // The column widths are fixed, so the grid uses the small font they were made for.
    QFont gridFont = grid->font();
    gridFont.setPointSizeF(8);
    grid->setFont(gridFont);
    // Titles such as "Dest Port" in a 45-pixel column need a smaller font still.
    QFont titleFont = gridFont;
    titleFont.setPointSizeF(7);
    grid->horizontalHeader()->setFont(titleFont);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The editor opens as soon as a cell is entered.
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(grid);
    return grid;
}

bool TConfigForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString keys = watched->property(KeysProperty).toString();
        const auto *key = static_cast<QKeyEvent *>(event);
        if (keys == "address" && !AddressKeyFilter::acceptsAddressKey(key->text()))
            return true;
        if (keys == "port" && !AddressKeyFilter::acceptsPortKey(key->text()))
            return true;
        if (keys == "name") {
            // At most 15 characters typed; a longer name read from the device stays whole.
            auto *edit = static_cast<QLineEdit *>(watched);
            const bool typesText = !key->text().isEmpty() && !key->text()[0].isNonCharacter()
                                   && key->text()[0].category() != QChar::Other_Control;
            const int kept = edit->text().size() - edit->selectedText().size();
            if (typesText && kept + key->text().size() > NameTypedLimit)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TConfigForm::setLabels(const QString &model, const QString &macText, const QString &version)
{
    ProductLabel->setText(model);
    MACLabel->setText(macText);
    VersionLabel->setText(version);
    try {
        m_mac = FieldCodec::macFromText(macText);
    } catch (const CodecError &) {
        m_mac.clear();
    }
}

bool TConfigForm::holdSocket()
{
    if (m_socket.activate(this))
        return true;
    m_prompter.message(Prompter::Box::Warning, m_socket.errorString());
    return false;
}

bool TConfigForm::sendRecord(const QByteArray &datagram)
{
    if (!holdSocket())
        return false;
    m_socket.setBroadcastPermission(true);
    if (m_socket.broadcast(datagram))
        return true;
    m_prompter.message(Prompter::Box::Warning, m_socket.errorString());
    return false;
}

bool TConfigForm::prepareForDevice(const QString &model, const QString &macText, const QString &version)
{
    m_networkChanged = m_operationChanged = m_serialChanged = false;
    setLabels(model, macText, version);
    QWidget *pages[] = {tabPanel1, tabPanel2, tabPanel3};
    const char letters[] = {NetworkWrite, OperationWrite, SerialWrite};
    bool sent = true;
    for (int group = 0; group < 3; ++group) {
        pages[group]->setEnabled(false);
        QByteArray request;
        try {
            request = MacRequest{letters[group], macText}.build();
        } catch (const CodecError &e) {
            m_prompter.message(Prompter::Box::Warning, e.text());
            return false;
        }
        if (sent)
            sent = sendRecord(request);
    }
    ConfigTab->setCurrentIndex(0);
    return sent;
}

bool TConfigForm::prepareFromFile(const QString &fileName, const QString &model, const QString &macText,
                                  const QString &version)
{
    SettingsFile file;
    QString error;
    const bool complete = SettingsFile::load(fileName, file, error);
    if (!complete && file.network.macText.isEmpty()) {
        // Not readable or too short: nothing is loaded.
        m_prompter.message(Prompter::Box::Warning, error);
        return false;
    }
    m_networkChanged = m_operationChanged = m_serialChanged = true;
    setLabels(model, macText, version);
    fillNetwork(file.network);
    for (int i = 0; i < file.operations.size(); ++i)
        fillOperation(file.operations[i], !complete && i == file.operations.size() - 1 && file.serials.isEmpty());
    for (int i = 0; i < file.serials.size(); ++i)
        fillSerial(file.serials[i], !complete && i == file.serials.size() - 1);
    // The file's values are all there is to edit: every page and Apply are open.
    for (QWidget *page : {tabPanel1, tabPanel2, tabPanel3})
        page->setEnabled(true);
    FlatButton1->setEnabled(true);
    m_networkChanged = m_operationChanged = m_serialChanged = true;
    ConfigTab->setCurrentIndex(0);
    if (!complete)
        m_prompter.message(Prompter::Box::Warning, error);
    return true;
}

void TConfigForm::applyNetworkType()
{
    const bool dhcp = NetworkTypeCombo->currentIndex() == 1;
    for (QLineEdit *e : {IPAddressText, SubnetMaskText, GatewayText, DNSText})
        e->setEnabled(!dhcp);
    for (QLabel *label : std::as_const(m_addressLabels))
        label->setEnabled(!dhcp);
}

void TConfigForm::applyBridge()
{
    const bool bridged = BridgeCombo->currentIndex() == 0;
    for (QLineEdit *e : {IPAddressText2, SubnetMaskText2})
        e->setEnabled(!bridged);
    for (QLabel *label : std::as_const(m_lanLabels))
        label->setEnabled(!bridged);
}

void TConfigForm::fillNetwork(const NetworkRecord &r)
{
    // A choice byte beyond its list leaves its combo without a choice (written 0xFF).
    NetworkTypeCombo->setCurrentIndex(r.networkType < NetworkTypeCombo->count() ? r.networkType : -1);
    applyNetworkType();
    IPAddressText->setText(r.ip);
    GatewayText->setText(r.gateway);
    SubnetMaskText->setText(r.mask);
    DNSText->setText(r.dns);
    CorvanelIPText->setText(r.corvanelIp);
    CorvanelPortText->setText(r.corvanelPort);
    DeviceNameText->setText(r.name);
    const auto position = [](QComboBox *combo, int p) { combo->setCurrentIndex(p < combo->count() ? p : -1); };
    position(TelnetCombo, r.telnet);
    position(SSHCombo, r.ssh);
    position(FTPCombo, r.ftp);
    position(WEBCombo, r.web);
    m_lanPort = r.lanPort;
    LANPortPanel->setVisible(r.lanPort);
    position(BridgeCombo, r.bridge);
    applyBridge();
    IPAddressText2->setText(r.lanIp);
    SubnetMaskText2->setText(r.lanMask);
    m_portCount = r.portCount;
    m_deviceByte = r.deviceByte;
    setGridRows(m_portCount);
}

void TConfigForm::setGridRows(int count)
{
    m_fillingGrids = true;
    for (QTableWidget *grid : {OpGrid, SerialGrid}) {
        grid->setRowCount(0);
        grid->setRowCount(count);
        for (int row = 0; row < count; ++row) {
            for (int column = 0; column < grid->columnCount(); ++column)
                setCell(grid, row, column, QString());
            setCell(grid, row, 0, QString::number(row + 1));
        }
    }
    m_fillingGrids = false;
}

void TConfigForm::setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    const ConfigGridDelegate *delegate = grid == OpGrid ? m_opDelegate : m_serialDelegate;
    const Kind kind = delegate->columns().value(column).kind;
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (kind == Kind::Check)
            flags |= Qt::ItemIsUserCheckable;
        else if (kind != Kind::ReadOnly)
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        if (kind == Kind::Check)
            item->setCheckState(Qt::Unchecked);
        grid->setItem(row, column, item);
    }
    if (kind == Kind::Check)
        item->setCheckState(text == "1" ? Qt::Checked : Qt::Unchecked);
    else
        item->setText(text);
}

QString TConfigForm::cell(const QTableWidget *grid, int row, int column) const
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

void TConfigForm::fillOperation(const PortOperationRecord &r, bool partial)
{
    if (r.portIndex >= OpGrid->rowCount())
        return; // no row for it
    m_fillingGrids = true;
    const int row = r.portIndex;
    // A record whose read stopped at a bad choice byte fills the cells before it only.
    const QList<std::pair<int, QString>> cells{
        {OpAlias, r.alias},       {OpOperation, r.operation}, {OpSrcPort, r.sourcePort},
        {OpType, r.type},         {OpDestIp, r.destIp},       {OpDestPort, r.destPort},
        {OpAlive, r.alive},       {OpLatency, r.latency},     {OpNodelay, r.noDelay ? "1" : "0"},
    };
    setCell(OpGrid, row, OpNo, QString::number(row + 1));
    for (const auto &[column, text] : cells) {
        if (partial && text.isEmpty() && column != OpAlias)
            break;
        setCell(OpGrid, row, column, text);
    }
    m_fillingGrids = false;
}

void TConfigForm::fillSerial(const PortSerialRecord &r, bool partial)
{
    if (r.portIndex >= SerialGrid->rowCount())
        return;
    m_fillingGrids = true;
    const int row = r.portIndex;
    const QList<std::pair<int, QString>> cells{
        {SerInterface, r.interface}, {SerBaudrate, r.baudRate}, {SerDataBit, r.dataBits},
        {SerStopBit, r.stopBits},    {SerParity, r.parity},     {SerFlowControl, r.flowControl},
    };
    setCell(SerialGrid, row, SerNo, QString::number(row + 1));
    for (const auto &[column, text] : cells) {
        if (partial && text.isEmpty())
            break;
        setCell(SerialGrid, row, column, text);
    }
    m_fillingGrids = false;
}

void TConfigForm::ConfigUDPUDPRead(const QByteArray &datagram)
{
    // Datagrams reach the dialog only while it holds the tool port.
    if (!m_socket.isHeldBy(this) || m_mac.isEmpty())
        return;
    const auto letter = ReceiveRule::forConfigureDialog(datagram, m_mac);
    if (!letter)
        return;
    try {
        switch (*letter) {
        case NetworkAnswer: {
            const auto record = NetworkRecord::read(datagram);
            if (!record)
                return;
            fillNetwork(*record);
            tabPanel1->setEnabled(true);
            break;
        }
        case OperationAnswer:
            if (!readAndFill<PortOperationRecord>(datagram, [this](const auto &record, bool partial) {
                    fillOperation(record, partial);
                    tabPanel2->setEnabled(true);
                }))
                return;
            break;
        case SerialAnswer:
            if (!readAndFill<PortSerialRecord>(datagram, [this](const auto &record, bool partial) {
                    fillSerial(record, partial);
                    tabPanel3->setEnabled(true);
                }))
                return;
            break;
        case ApplyAnswer:
            if (!MacRequest::read(datagram))
                return;
            FlatButton1->setEnabled(true);
            m_prompter.message(Prompter::Box::Information, "Configuration was successfully applied");
            return;
        default:
            return;
        }
        FlatButton1->setEnabled(true);
    } catch (const CodecError &e) {
        FlatButton1->setEnabled(true);
        m_prompter.message(Prompter::Box::Warning, e.text());
    }
}

NetworkRecord TConfigForm::networkRecord() const
{
    NetworkRecord r;
    r.letter = NetworkWrite;
    r.macText = MACLabel->text();
    r.networkType = NetworkTypeCombo->currentIndex();
    r.ip = IPAddressText->text();
    r.gateway = GatewayText->text();
    r.mask = SubnetMaskText->text();
    r.dns = DNSText->text();
    r.name = DeviceNameText->text();
    r.corvanelIp = CorvanelIPText->text();
    r.corvanelPort = CorvanelPortText->text();
    r.telnet = TelnetCombo->currentIndex();
    r.ssh = SSHCombo->currentIndex();
    r.ftp = FTPCombo->currentIndex();
    r.web = WEBCombo->currentIndex();
    r.lanPort = m_lanPort;
    r.bridge = BridgeCombo->currentIndex();
    r.lanIp = IPAddressText2->text();
    r.lanMask = SubnetMaskText2->text();
    r.portCount = m_portCount;
    r.deviceByte = m_deviceByte;
    return r;
}

PortOperationRecord TConfigForm::operationRecord(int port) const
{
    const auto c = [&](int column) { return cell(OpGrid, port, column); };
    const QTableWidgetItem *noDelay = OpGrid->item(port, OpNodelay);
    return PortOperationRecord{OperationWrite, MACLabel->text(), port,       c(OpOperation), c(OpSrcPort),
                               c(OpAlias),     c(OpType),        c(OpDestIp), c(OpDestPort),  c(OpAlive),
                               c(OpLatency),   noDelay && noDelay->checkState() == Qt::Checked};
}

PortSerialRecord TConfigForm::serialRecord(int port) const
{
    const auto c = [&](int column) { return cell(SerialGrid, port, column); };
    return PortSerialRecord{SerialWrite,   MACLabel->text(), port,       c(SerInterface), c(SerBaudrate),
                            c(SerDataBit), c(SerStopBit),    c(SerParity), c(SerFlowControl)};
}

void TConfigForm::FlatButton1Click()
{
    FlatButton1->setEnabled(false);
    // An open cell editor holds the operator's last change: take it first.
    for (QTableWidget *grid : {OpGrid, SerialGrid}) {
        if (QWidget *editor = grid->indexWidget(grid->currentIndex()))
            emit grid->itemDelegate()->commitData(editor);
    }
    try {
        if (m_networkChanged && !sendRecord(networkRecord().build()))
            return FlatButton1->setEnabled(true);
        if (m_operationChanged) {
            for (int port = 0; port < m_portCount; ++port) {
                if (!sendRecord(operationRecord(port).build()))
                    return FlatButton1->setEnabled(true);
            }
        }
        if (m_serialChanged) {
            for (int port = 0; port < m_portCount; ++port) {
                if (!sendRecord(serialRecord(port).build()))
                    return FlatButton1->setEnabled(true);
            }
        }
    } catch (const CodecError &e) {
        m_prompter.message(Prompter::Box::Warning, e.text());
        // The operator corrects the field and tries again.
        FlatButton1->setEnabled(true);
        return;
    }
    if (!m_networkChanged && !m_operationChanged && !m_serialChanged) {
        FlatButton1->setEnabled(true);
        return;
    }
    if (!sendRecord(MacRequest{Apply, MACLabel->text()}.build()))
        FlatButton1->setEnabled(true);
}

void TConfigForm::FlatButton9Click()
{
    auto chosen = m_prompter.saveFileName("Export configuration to file", "default.tvq",
                                          "All files (*);;Tolvenic files (*.tvq)");
    if (!chosen)
        return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += ".tvq";
    SettingsFile file;
    file.network = networkRecord();
    for (int port = 0; port < m_portCount; ++port) {
        file.operations << operationRecord(port);
        file.serials << serialRecord(port);
    }
    // A field that is not a number, or a file that cannot be written: nothing is written.
    QString error;
    if (!SettingsFile::save(path, file, error))
        m_prompter.message(Prompter::Box::Warning, error);
}

void TConfigForm::FlatButton2Click()
{
    reject();
}

void TConfigForm::reject()
{
    // Cancel, Escape and closing the window alike: the port is let go, and the main
    // window learns whether anything was changed.
    m_socket.deactivate(this);
    const bool changed = m_networkChanged || m_operationChanged || m_serialChanged;
    done(changed ? QDialog::Accepted : QDialog::Rejected);
}
