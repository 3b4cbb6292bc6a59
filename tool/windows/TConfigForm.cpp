/*
 * A dialog that shows and edits one device's configuration. DeviceConfiguration holds the network
 * record and the two port models. The network page's boxes and combos are tied to network record
 * fields through member pointers, and the two grids show the models through ConfigGridDelegate. A
 * ConfigurationExchange, made anew for each device by startExchange(), talks to the device over
 * the shared socket: datagrams reach it through ConfigUDPUDPRead(), and its signals feed records
 * into the configuration and open the pages. prepareForDevice() reads from the device and
 * prepareFromFile() starts from a settings file; Apply writes the changed groups, Export saves a
 * settings file, and reject() lets the exchange go.
 */
#include "tool/windows/TConfigForm.h"

#include "tool/logic/AddressKeyFilter.h"
#include "tool/logic/ConfigurationExchange.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/OptionList.h"
#include "tool/protocol/ToolProtocol.h"
#include "tool/windows/ConfigGridDelegate.h"
#include "tool/windows/TellLater.h"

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
#include <QVBoxLayout>

using Kind = ConfigGridDelegate::Kind;
using namespace ToolProtocol;

namespace {
// Typed names stop at this many characters. eventFilter() enforces the limit rather than
// setMaxLength(), so a longer name read from the device is kept whole.
constexpr int NameTypedLimit = 15;
// The boxes also use "name", for the device name box; eventFilter() reads this property to choose
// the key rule.
const char *const KeysProperty = "toolKeys"; // "address" or "port"
// Used both for the save dialog and for the replace question asked after ".tvq" is added.
const char *const ExportTitle = "Export configuration to file";

// The cell editors of each grid column, in the model's column order (titles from the model).
QVector<ConfigGridDelegate::Column> opColumns()
{
    // Titles are empty here and filled by titled(), and the widths are the pixels buildGrid()
    // sets. The delegate looks columns up by index, so this order must match the model's column
    // order.
    return {
        {"", 31, Kind::ReadOnly},
        {"", 96, Kind::Text, AliasSize},
        {"", 99, Kind::DropDown, 0, OptionList::operations().options()},
        {"", 45, Kind::Number},
        {"", 60, Kind::TypedText, 0, OptionList::portTypes().options()},
        {"", 95, Kind::Text, 15},
        {"", 45, Kind::Number},
        {"", 39, Kind::Number},
        {"", 40, Kind::Number},
        {"", 41, Kind::Check},
    };
}

QVector<ConfigGridDelegate::Column> serialColumns()
{
    // Stop bits and flow control are TypedText and keep any typed text; the other choices take
    // only their listed options.
    return {
        {"", 31, Kind::ReadOnly},
        {"", 81, Kind::DropDown, 0, OptionList::interfaces().options()},
        {"", 73, Kind::DropDown, 0, OptionList::baudRates().options()},
        {"", 80, Kind::DropDown, 0, OptionList::dataBits().options()},
        {"", 72, Kind::TypedText, 0, OptionList::stopBits().options()},
        {"", 58, Kind::DropDown, 0, OptionList::parities().options()},
        {"", 91, Kind::TypedText, 0, OptionList::flowControls().options()},
    };
}

QVector<ConfigGridDelegate::Column> titled(QVector<ConfigGridDelegate::Column> columns, const QStringList &titles)
{
    // value() gives an empty title to a column the model has no title for, and titles beyond the
    // columns are ignored.
    for (int c = 0; c < columns.size(); ++c)
        columns[c].title = titles.value(c);
    return columns;
}

QComboBox *choiceCombo(const OptionList &list, const QString &name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    // Once items are added, the combo sits at position 0 until a record sets it.
    combo->addItems(list.options());
    combo->setAccessibleName(name);
    return combo;
}
} // namespace

TConfigForm::TConfigForm(ToolSocket &socket, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_socket(socket)
    , m_prompter(prompter)
    , m_configuration(new DeviceConfiguration(this))
{
    setObjectName("TConfigForm");
    setWindowTitle("Configure");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(793, 416);

    // Left column: what the dialog shows.
    auto *left = new QVBoxLayout;
    // Each call adds a caption and a bold, selectable value to the left column, and stores the
    // value label through the reference.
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
    // Runs after the pages exist, because its widgets are parented to tabPanel1.
    buildNetworkPage();
    PortOperationModel &operations = m_configuration->operations();
    PortSerialModel &serials = m_configuration->serials();
    // Each grid's editors take their titles from its model, so the editors' accessible names match
    // the headers.
    m_opDelegate = new ConfigGridDelegate(titled(opColumns(), operations.titles()), this);
    m_serialDelegate = new ConfigGridDelegate(titled(serialColumns(), serials.titles()), this);
    OpGrid = buildGrid(tabPanel2, &operations, m_opDelegate, "Operation Mode");
    SerialGrid = buildGrid(tabPanel3, &serials, m_serialDelegate, "Serial Option");
    OpGrid->setObjectName("OpGrid");
    SerialGrid->setObjectName("SerialGrid");
    // Each network record the configuration takes refreshes the network page through
    // showNetwork().
    connect(m_configuration, &DeviceConfiguration::networkTaken, this, &TConfigForm::showNetwork);

    // Bottom: the buttons.
    FlatButton9 = new QPushButton("Export", this);
    FlatButton1 = new QPushButton("Apply", this);
    FlatButton2 = new QPushButton("Cancel", this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {FlatButton9, FlatButton1, FlatButton2}) {
        button->setMinimumSize(96, 30);
        // With none of the buttons auto-default, Enter in a box or a grid cell presses no button.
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
}

// The exchange, a child, lets go of the port as it goes.
TConfigForm::~TConfigForm() = default;

void TConfigForm::buildNetworkPage()
{
    // A maxLength of 0 leaves Qt's default limit. The keys tag selects the rule in eventFilter(),
    // which this dialog installs on every such box.
    const auto edit = [this](const QString &name, int maxLength, const char *keys) {
        auto *e = new QLineEdit(tabPanel1);
        e->setAccessibleName(name);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        e->setProperty(KeysProperty, keys);
        e->installEventFilter(this);
        return e;
    };
    // No length is set here; typing is limited by NameTypedLimit instead.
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
    // No choice is shown until a network record sets one.
    BridgeCombo->setCurrentIndex(-1);
    IPAddressText2 = edit("LAN IP Address", 15, "address");
    SubnetMaskText2 = edit("LAN Subnet Mask", 15, "address");
    // The helper parents these boxes to tabPanel1, so they are moved into the LAN box, where they
    // are laid out.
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
        // Kept so that applyNetworkType() greys each label together with its box.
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
        // mid(4) drops the "LAN " of the accessible name, so the captions inside the LAN box read
        // as they do in the WAN box.
        auto *label = new QLabel(e->accessibleName().mid(4), LANPortPanel); // "IP Address", "Subnet Mask"
        label->setBuddy(e);
        m_lanLabels << label;
        lanForm->addRow(label, e);
    }
    // Shown only by showNetwork(), when the record has a LAN port.
    LANPortPanel->hide();

    auto *grid = new QGridLayout(tabPanel1);
    grid->addWidget(wan, 0, 0);
    grid->addWidget(services, 0, 1);
    grid->addWidget(LANPortPanel, 1, 0);
    grid->setRowStretch(2, 1);

    // Every box and combo shows one field of the network record and changes it.
    m_networkTexts = {
        {DeviceNameText, &NetworkRecord::name},    {IPAddressText, &NetworkRecord::ip},
        {SubnetMaskText, &NetworkRecord::mask},    {GatewayText, &NetworkRecord::gateway},
        {DNSText, &NetworkRecord::dns},            {CorvanelIPText, &NetworkRecord::corvanelIp},
        {CorvanelPortText, &NetworkRecord::corvanelPort}, {IPAddressText2, &NetworkRecord::lanIp},
        {SubnetMaskText2, &NetworkRecord::lanMask},
    };
    m_networkChoices = {
        {NetworkTypeCombo, &NetworkRecord::networkType}, {TelnetCombo, &NetworkRecord::telnet},
        {SSHCombo, &NetworkRecord::ssh},                 {FTPCombo, &NetworkRecord::ftp},
        {WEBCombo, &NetworkRecord::web},                 {BridgeCombo, &NetworkRecord::bridge},
    };
    for (const auto &[edit, field] : std::as_const(m_networkTexts)) {
        // textChanged also fires when showNetwork() sets the text, so each refresh passes the
        // shown value back to the configuration.
        connect(edit, &QLineEdit::textChanged, this,
                [this, field](const QString &text) { m_configuration->setNetworkText(field, text); });
    }
    for (const auto &[combo, field] : std::as_const(m_networkChoices)) {
        // currentIndexChanged fires both on a pick and when showNetwork() sets the position;
        // activated, below, fires only on the operator's pick.
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, field](int position) { m_configuration->setNetworkChoice(field, position); });
        // A pick is a change of the network record, also of a service, or Apply would not
        // write it; the network type and the bridge also open or close their boxes.
        connect(combo, &QComboBox::activated, this, [this] {
            m_configuration->markChanged(ConfigurationExchange::NetworkGroup);
            applyNetworkType();
            applyBridge();
        });
    }
}

ToolGrid *TConfigForm::buildGrid(QWidget *page, QAbstractItemModel *model, ConfigGridDelegate *delegate,
                                 const QString &name)
{
    const auto &columns = delegate->columns();
    auto *grid = new ToolGrid(page);
    // The model is set before the delegate, and the column widths come from the delegate's Column
    // list, so both must describe the same columns.
    grid->setModel(model);
    grid->setAccessibleName(name);
    grid->setItemDelegate(delegate);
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
    // The last column is not stretched, so the fixed widths hold.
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
        // A watched widget without the property gives an empty string and matches no rule.
        const QString keys = watched->property(KeysProperty).toString();
        const auto *key = static_cast<QKeyEvent *>(event);
        if (keys == "address" && !AddressKeyFilter::acceptsAddressKey(key->text()))
            return true;
        if (keys == "port" && !AddressKeyFilter::acceptsPortKey(key->text()))
            return true;
        if (keys == "name") {
            // At most 15 characters typed; a longer name read from the device stays whole.
            auto *edit = static_cast<QLineEdit *>(watched);
            // Backspace, Delete and the arrow keys carry no text or a control character, so they
            // always pass the length rule; only keys that add text are counted.
            const bool typesText = !key->text().isEmpty() && !key->text()[0].isNonCharacter()
                                   && key->text()[0].category() != QChar::Other_Control;
            // Selected text is replaced by the key, so it is not counted. Example: with 15
            // characters and 3 selected, a typed key makes 13 and passes; with none selected it
            // would make 16 and is refused.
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
}

bool TConfigForm::startExchange(const QString &macText)
{
    // When switching devices, the old exchange stops and loses its connections to this dialog, so
    // its late signals change nothing here. It is deleted once control is back in the event loop.
    if (m_exchange) {
        // It may be announcing the datagram at hand: it goes once that is handled.
        m_exchange->finish();
        m_exchange->disconnect(this);
        m_exchange->deleteLater();
        m_exchange = nullptr;
    }
    try {
        // A CodecError from the constructor leaves m_exchange null, and FlatButton1Click() then
        // tries again.
        m_exchange = new ConfigurationExchange(m_socket, macText, this);
    } catch (const CodecError &e) {
        m_prompter.message(Prompter::Box::Warning, e.text());
        return false;
    }
    connect(m_exchange, &ConfigurationExchange::networkRecordArrived, this, [this](const NetworkRecord &record) {
        // The network page and Apply open only when the device's network record arrives.
        m_configuration->takeNetwork(record);
        tabPanel1->setEnabled(true);
        FlatButton1->setEnabled(true);
    });
    connect(m_exchange, &ConfigurationExchange::operationRecordArrived, this,
            [this](const PortOperationRecord &record, const QString &refusal) {
                // A non-empty refusal marks the record as refused for the configuration.
                portRecordArrived(tabPanel2, m_configuration->takeOperation(record, !refusal.isEmpty()), refusal);
            });
    connect(m_exchange, &ConfigurationExchange::serialRecordArrived, this,
            [this](const PortSerialRecord &record, const QString &refusal) {
                portRecordArrived(tabPanel3, m_configuration->takeSerial(record, !refusal.isEmpty()), refusal);
            });
    connect(m_exchange, &ConfigurationExchange::applyAnswerArrived, this, [this] {
        // Apply is disabled while writing and comes back with the device's answer.
        FlatButton1->setEnabled(true);
        tellLater(this, m_prompter, Prompter::Box::Information, "Configuration was successfully applied");
    });
    return true;
}

void TConfigForm::portRecordArrived(QWidget *page, bool taken, const QString &refusal)
{
    // A record of a port without a row is shown nowhere, yet the device has answered.
    Q_UNUSED(taken);
    // Any answer, taken or refused, opens its page and Apply.
    page->setEnabled(true);
    FlatButton1->setEnabled(true);
    if (!refusal.isEmpty())
        tellLater(this, m_prompter, Prompter::Box::Warning, refusal);
}

bool TConfigForm::prepareForDevice(const QString &model, const QString &macText, const QString &version)
{
    // Changes made for the previous device are forgotten before the read starts.
    m_configuration->setChanged({});
    setLabels(model, macText, version);
    // Pages stay closed until their records arrive, so nothing is edited before the device's
    // values are shown.
    for (QWidget *page : {tabPanel1, tabPanel2, tabPanel3})
        page->setEnabled(false);
    if (!startExchange(macText))
        return false;
    // On a send failure the dialog is still set to its first page, and false tells the caller.
    const bool sent = m_exchange->startRead();
    if (!sent)
        m_prompter.message(Prompter::Box::Warning, m_exchange->error());
    ConfigTab->setCurrentIndex(0);
    return sent;
}

bool TConfigForm::prepareFromFile(const QString &fileName, const QString &model, const QString &macText,
                                  const QString &version)
{
    QString error;
    // Nothing means refused: no exchange starts and the labels are kept. Partly means the file is
    // used, with a warning once the dialog is set up.
    const DeviceConfiguration::Loaded loaded = m_configuration->loadFile(fileName, error);
    if (loaded == DeviceConfiguration::Loaded::Nothing) {
        m_prompter.message(Prompter::Box::Warning, error);
        return false;
    }
    setLabels(model, macText, version);
    // Nothing is read from the device; Apply writes the file's values to it.
    if (!startExchange(macText))
        return false;
    // The file's values are all there is to edit: every page and Apply are open.
    for (QWidget *page : {tabPanel1, tabPanel2, tabPanel3})
        page->setEnabled(true);
    FlatButton1->setEnabled(true);
    ConfigTab->setCurrentIndex(0);
    if (loaded == DeviceConfiguration::Loaded::Partly)
        m_prompter.message(Prompter::Box::Warning, error);
    return true;
}

void TConfigForm::applyNetworkType()
{
    // Position 1 of the network type list greys the four WAN address boxes and their labels.
    const bool dhcp = NetworkTypeCombo->currentIndex() == 1;
    for (QLineEdit *e : {IPAddressText, SubnetMaskText, GatewayText, DNSText})
        e->setEnabled(!dhcp);
    for (QLabel *label : std::as_const(m_addressLabels))
        label->setEnabled(!dhcp);
}

void TConfigForm::applyBridge()
{
    // Position 0 of the bridge list greys the LAN address boxes, while -1 (no choice) leaves them
    // open.
    const bool bridged = BridgeCombo->currentIndex() == 0;
    for (QLineEdit *e : {IPAddressText2, SubnetMaskText2})
        e->setEnabled(!bridged);
    for (QLabel *label : std::as_const(m_lanLabels))
        label->setEnabled(!bridged);
}

void TConfigForm::showNetwork()
{
    const NetworkRecord &r = m_configuration->network();
    // r.*field reads the field through its member pointer. Choices are set first so that the
    // greying below follows the new record.
    for (const auto &[combo, field] : std::as_const(m_networkChoices))
        combo->setCurrentIndex(r.*field);
    applyNetworkType();
    applyBridge();
    for (const auto &[edit, field] : std::as_const(m_networkTexts))
        edit->setText(r.*field);
    // lanPort decides whether the LAN box is shown at all.
    LANPortPanel->setVisible(r.lanPort);
}

void TConfigForm::ConfigUDPUDPRead(const QByteArray &datagram)
{
    // With no exchange, the datagram is dropped.
    if (m_exchange)
        m_exchange->takeDatagram(datagram);
}

void TConfigForm::FlatButton1Click()
{
    // Disabled at once, so a second click cannot send twice.
    FlatButton1->setEnabled(false);
    // An open cell editor holds the operator's last change: take it first.
    for (ToolGrid *grid : {OpGrid, SerialGrid}) {
        if (QWidget *editor = grid->indexWidget(grid->currentIndex()))
            emit grid->itemDelegate()->commitData(editor);
    }
    // Empty groups mean nothing changed, so nothing is sent.
    const DeviceConfiguration::Groups groups = m_configuration->changed();
    if (!groups) {
        FlatButton1->setEnabled(true);
        return;
    }
    // The button comes back with the device's answer; when nothing could be sent, the
    // operator corrects the field and tries again.
    if (!m_exchange && !startExchange(MACLabel->text())) {
        FlatButton1->setEnabled(true);
        return;
    }
    // The settings file takes the MAC shown in the label, so every written record carries it. A
    // refusal's text comes from the exchange.
    if (!m_exchange->startWrite(m_configuration->settingsFile(MACLabel->text()), groups)) {
        m_prompter.message(Prompter::Box::Warning, m_exchange->error());
        FlatButton1->setEnabled(true);
    }
}

void TConfigForm::FlatButton9Click()
{
    // Cancelling the dialog gives no value, and nothing is written.
    auto chosen = m_prompter.saveFileName(ExportTitle, "default.tvq",
                                          "All files (*);;Tolvenic files (*.tvq)");
    if (!chosen)
        return;
    QString path = *chosen;
    // A name typed without a suffix gets ".tvq". Example: "site" becomes "site.tvq", and an
    // existing "site.tvq", or a link by that name even if broken, must be confirmed first.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += ".tvq";
        // The file dialog asked about the name as typed, not about this one.
        const QFileInfo added(path);
        if ((added.exists() || added.isSymLink())
            && !m_prompter.confirm(QStringLiteral("%1 already exists.\rDo you want to replace it?").arg(added.fileName()),
                                   ExportTitle))
            return;
    }
    // A field that is not a number, or a file that cannot be written: nothing is written.
    QString error;
    // save() builds the bytes before touching the path, so a refused field leaves any existing
    // file as it was.
    if (!SettingsFile::save(path, m_configuration->settingsFile(MACLabel->text()), error))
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
    if (m_exchange)
        m_exchange->finish();
    // Accepted means something was changed; Rejected means nothing was.
    done(m_configuration->changed() ? QDialog::Accepted : QDialog::Rejected);
}
