/*
 * Lists the devices of one sub group and keeps the list current. A single-shot 50 ms timer builds
 * the columns and does the first fill. After that, a 3 s timer runs refresh: fill from the tree
 * and the device table, alive icons from the detail store, then prune of entries whose devices
 * left. The sub group is held as a persistent model index, so a removed node yields no node rather
 * than a stale pointer, and entries are matched to devices by upper-cased MAC. The five buttons
 * act on a by-value copy of the selection. Both closing and destruction release the window's
 * device-list slot with the engine.
 */
#include "monitor/organisation/windows/TdeviceViewFrm.h"

#include "common/Ipv4Address.h"
#include "common/Launcher.h"
#include "common/Prompter.h"
#include "common/TextCodec.h"
#include "monitor/core/Engine.h"
#include "monitor/core/RequestFrame.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/windows/DeviceWindows.h"
#include "monitor/organisation/windows/MdiChild.h"
#include "monitor/organisation/windows/ReportList.h"
#include "monitor/organisation/windows/TfrmConfiguration.h"
#include "monitor/organisation/windows/TreeImageList.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QCloseEvent>
#include <QHash>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

#include <optional>

namespace {

// Entries sort by caption without regard to letter case.
class EntryItem final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Used by sortItems: each entry is created as an EntryItem, so the whole list orders by name
    // column text.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // Case-insensitive compare: "alpha" sorts before "Beta", where a plain compare would put
        // "Beta" first because upper case comes before lower.
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
};

// Names the browser generically: the desktop's own browser opens the page.
QString webFailedText()
{
    return QString::fromUtf8("Web browser 실행 실패");
}

QString telnetFailedText()
{
    return QStringLiteral("Telnet could not be started.");
}

// One caption per Column value, in the same order from NameColumn to VersionColumn.
const QStringList Captions = {"Name", "IP Address", "MAC Address", "Starting Time", "Model", "Version"};

// A device's address as telnet and the browser get it: found again by the device's
// MAC and checked to be an IPv4 address, since it is whatever the device reported.
// Nothing, and the operator told why under `failureText`, otherwise.
std::optional<QString> checkedAddress(Engine &engine, const TdeviceViewFrm::ListedDevice &device,
                                      const QString &failureText)
{
    // The table row is looked up again because rows may have moved or gone while an earlier box
    // was open.
    const int row = engine.deviceTable().findRowByMac(device.mac);
    if (row < 0) {
        engine.prompter().message(Prompter::Box::Warning,
                                  failureText + QStringLiteral("\r<%1> is no longer in the device table.")
                                                    .arg(TextCodec::escapeControlCharacters(device.label)));
        return std::nullopt;
    }
    const QString reported = engine.deviceTable().cell(row, DeviceTable::IP);
    // Only the form Ipv4Address::plain returns is passed on to the browser or telnet; any other
    // reported text ends here.
    if (std::optional<QString> plain = Ipv4Address::plain(reported))
        return plain;
    const QString shown = TextCodec::escapeControlCharacters(reported);
    engine.log(QStringLiteral("Device address is not an IPv4 address. Mac<%1>,IP<%2>").arg(device.mac, shown));
    engine.prompter().message(Prompter::Box::Warning,
                              failureText
                                  + QStringLiteral("\r<%1> reports <%2> as its address, which is not an IPv4 address.")
                                        .arg(TextCodec::escapeControlCharacters(device.label), shown));
    return std::nullopt;
}

// Three checks, each ending with its own box: server running, device still in the table, request
// queued. The request is logged only after it has been queued.
void rebootRequest(Engine &engine, const QString &mac)
{
    if (!engine.serverActive()) {
        engine.prompter().message(Prompter::Box::Plain, "reboot request fail!!");
        return;
    }
    const int row = engine.deviceTable().findRowByMac(mac);
    if (row < 0) {
        engine.prompter().message(Prompter::Box::Plain, "Can not find reboot device info.");
        return;
    }
    // Any result other than Queued counts as a failure and gets the same text as an inactive
    // server.
    if (engine.queueRequestAt(row, Command::Reboot, 0) != Engine::RequestResult::Queued) {
        engine.prompter().message(Prompter::Box::Plain, "reboot request fail!!");
        return;
    }
    // The socket records are indexed by the same row as the device table.
    const TBindArray &record = engine.sockets().at(row);
    engine.log(QStringLiteral("Device reboot request.  CMD=<99> Mac<%1>,ip<%2:%3>")
                   .arg(mac, record.PeerIp)
                   .arg(record.PeerPort));
}

} // namespace

// Until the opener calls setNodes, subGroupNode() is null and fill does nothing. The first fill
// runs from the event loop 50 ms after the constructor, not inside it.
TdeviceViewFrm::TdeviceViewFrm(Engine &engine, DeviceWindows &windows, Launcher &launcher, QWidget *parent)
    : QWidget(parent), m_engine(engine), m_windows(windows), m_launcher(launcher)
{
    setObjectName("deviceViewFrm");
    resize(700, 200);

    Panel1 = MdiChild::toolPanel(this);
    auto button = [this](const QString &caption, int left, int width, void (TdeviceViewFrm::*slot)()) {
        QPushButton *b = MdiChild::toolButton(Panel1, caption, left, width);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    sButton1 = button("Statistic", 11, 86, &TdeviceViewFrm::sButton1Click);
    sButton2 = button("Configuration", 107, 86, &TdeviceViewFrm::sButton2Click);
    sButton3 = button("Connect Web", 200, 89, &TdeviceViewFrm::sButton3Click);
    sButton4 = button("Connect Telnet", 302, 89, &TdeviceViewFrm::sButton4Click);
    sButton5 = button("Reboot!!!", 406, 89, &TdeviceViewFrm::sButton5Click);
    sButton5->setStyleSheet("QPushButton { background-color: yellow; }");

    sListView1 = new QTreeWidget(this);
    sListView1->setObjectName("sListView1");
    ReportList::setUp(sListView1, "Devices");

    MdiChild::layOut(this, Panel1, sListView1);

    Timer1.setSingleShot(true);
    Timer1.setInterval(50);
    connect(&Timer1, &QTimer::timeout, this, &TdeviceViewFrm::Timer1Timer);
    Timer2.setInterval(3000);
    connect(&Timer2, &QTimer::timeout, this, &TdeviceViewFrm::Timer2Timer);
    // Only Timer1 starts here; Timer1Timer starts Timer2 after the first fill.
    Timer1.start();
}

TdeviceViewFrm::~TdeviceViewFrm()
{
    // Released here as well as in closeEvent, so a window destroyed without a close event also
    // frees its slot.
    m_engine.closeDeviceListSlot(this);
}

void TdeviceViewFrm::setNodes(TreeNode *group, TreeNode *subGroup, int slot)
{
    // The group is only checked against the sub group's parent; groupNode() always derives it from
    // the stored sub group.
    Q_ASSERT(!subGroup || subGroup->parent() == group);
    Q_UNUSED(group);
    // A persistent index follows the node when rows move and becomes invalid when the node is
    // removed, so subGroupNode() then gives null.
    m_subGroup = QPersistentModelIndex(m_engine.tree().indexFromNode(subGroup));
    m_slot = slot;
}

TreeNode *TdeviceViewFrm::subGroupNode() const
{
    return m_subGroup.isValid() ? m_engine.tree().nodeFromIndex(m_subGroup) : nullptr;
}

TreeNode *TdeviceViewFrm::groupNode() const
{
    TreeNode *subGroup = subGroupNode();
    return subGroup ? subGroup->parent() : nullptr;
}

void TdeviceViewFrm::Timer1Timer()
{
    // Stopped before the work so that a second timeout cannot run the first fill twice.
    Timer1.stop();
    // The columns are made once; later first fills (none are expected) would not add them again.
    if (!m_columnsMade) {
        m_columnsMade = true;
        ReportList::makeColumns(sListView1, Captions);
    }
    fill();
    Timer2.start();
}

void TdeviceViewFrm::Timer2Timer()
{
    // The interval is counted from the end of each refresh, so refreshes never overlap or queue
    // up.
    Timer2.stop();
    refresh();
    Timer2.start();
}

void TdeviceViewFrm::refresh()
{
    fill();
    updateImages();
    prune();
}

int TdeviceViewFrm::aliveImage(const QString &mac) const
{
    // Only the exact text "YES" gives the up icon; a missing key or any other value shows the
    // device as failed.
    return m_engine.detail().read(mac, "ALIVE") == "YES" ? TreeImageList::DeviceUp : TreeImageList::DeviceFailed;
}

void TdeviceViewFrm::fill()
{
    const TreeNode *subGroupNode = this->subGroupNode();
    // With no tree update running, no sub group, or an empty sub group, existing entries stay as
    // they are.
    if (!m_engine.treeUpdateRunning() || !subGroupNode || subGroupNode->childCount() == 0)
        return;
    const QString groupText = subGroupNode->parent()->text();
    const QString subGroupText = subGroupNode->text();

    // Rows of this sub group by label, found in one pass over the device table.
    QHash<QString, int> rowOfLabel;
    const DeviceTable &table = m_engine.deviceTable();
    // If two rows share a display name, QHash::insert keeps the later row for that label.
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.inSubGroup(row, groupText, subGroupText))
            rowOfLabel.insert(table.cell(row, DeviceTable::DisplayName), row);
    // Keys are upper-cased, so "aa:bb" from one source and "AA:BB" from another find the same
    // entry.
    QHash<QString, QTreeWidgetItem *> entryOfMac;
    for (QTreeWidgetItem *entry : entries())
        entryOfMac.insert(entry->text(MacColumn).toUpper(), entry);

    // Sorting makes the list lay out and repaint every row: only a new entry or a
    // changed caption can change the order.
    bool reorder = false;
    // Walks the tree's children. A child with no table row is skipped and keeps any entry it has
    // until prune decides.
    for (int i = 0; i < subGroupNode->childCount(); ++i) {
        const QString label = subGroupNode->child(i)->text();
        const auto found = rowOfLabel.constFind(label);
        if (found == rowOfLabel.constEnd())
            continue;
        const int row = found.value();
        const QString mac = table.cell(row, DeviceTable::Mac);
        QTreeWidgetItem *entry = entryOfMac.value(mac.toUpper());
        // Only a new entry or a renamed one sets reorder; refreshed values in other columns do
        // not.
        if (!entry || entry->text(NameColumn) != label)
            reorder = true;
        if (!entry) {
            entry = new EntryItem(sListView1);
            for (int c = 0; c < ColumnCount; ++c)
                entry->setTextAlignment(c, Qt::AlignCenter);
            entryOfMac.insert(mac.toUpper(), entry);
        }
        // Texts in Column order: name, IP, MAC, start time, model, version.
        const QString texts[ColumnCount] = {label,
                                            table.cell(row, DeviceTable::IP),
                                            mac,
                                            m_engine.detail().read(mac, "START_TIME"),
                                            table.cell(row, DeviceTable::Model),
                                            table.cell(row, DeviceTable::Firmware_Version)};
        for (int c = 0; c < ColumnCount; ++c)
            ReportList::setText(entry, c, texts[c]);
        setImage(entry, aliveImage(mac));
    }
    if (reorder)
        sortEntries();
}

void TdeviceViewFrm::setImage(QTreeWidgetItem *entry, int image)
{
    // The icon index is kept in UserRole, so an unchanged status does not reset the icon on every
    // 3 s pass. A new entry has no data there, compares unequal and gets its first icon.
    if (entry->data(NameColumn, Qt::UserRole) == image)
        return;
    entry->setIcon(NameColumn, TreeImageList::icon(image));
    entry->setData(NameColumn, Qt::UserRole, image);
}

void TdeviceViewFrm::updateImages()
{
    // Also covers entries that fill skipped because their device had no table row.
    if (!m_engine.treeUpdateRunning() || sListView1->topLevelItemCount() == 0)
        return;
    for (QTreeWidgetItem *entry : entries())
        setImage(entry, aliveImage(entry->text(MacColumn)));
}

// Example: a sub group with device children A and B, listing entries A, B and C, deletes only C. A
// sub group with no device children, or none at all, empties the list.
void TdeviceViewFrm::prune()
{
    if (sListView1->topLevelItemCount() == 0)
        return;
    int devices = 0;
    QSet<QString> labels;
    if (const TreeNode *subGroupNode = this->subGroupNode()) {
        for (int i = 0; i < subGroupNode->childCount(); ++i) {
            const TreeNode *node = subGroupNode->child(i);
            if (node->isDevice()) {
                ++devices;
                labels.insert(node->text());
            }
        }
    }
    if (devices > 0) {
        for (QTreeWidgetItem *entry : entries())
            if (!labels.contains(entry->text(NameColumn)))
                delete entry; // what stays keeps its order
        return;
    }
    // The last device left: each listed device's statistics window closes too.
    for (QTreeWidgetItem *entry : entries()) {
        // Statistics windows are closed by MAC, the key they were opened with.
        m_windows.closeStatisticsOf(entry->text(MacColumn));
        delete entry;
    }
}

void TdeviceViewFrm::sortEntries()
{
    // Sorts by the name column through EntryItem::operator<, so case does not affect the order.
    sListView1->sortItems(NameColumn, Qt::AscendingOrder);
}

QList<QTreeWidgetItem *> TdeviceViewFrm::entries() const
{
    return ReportList::items(sListView1);
}

QList<QTreeWidgetItem *> TdeviceViewFrm::selectedEntries() const
{
    QList<QTreeWidgetItem *> out;
    for (QTreeWidgetItem *entry : entries())
        if (entry->isSelected())
            out << entry;
    return out;
}

QList<TdeviceViewFrm::ListedDevice> TdeviceViewFrm::selectedDevices() const
{
    QList<ListedDevice> out;
    for (QTreeWidgetItem *entry : selectedEntries())
        out << ListedDevice{entry->text(NameColumn), entry->text(MacColumn), entry->text(IpColumn)};
    return out;
}

QList<TdeviceViewFrm::ListedDevice> TdeviceViewFrm::selectionOrWarning() const
{
    const QList<ListedDevice> selected = selectedDevices();
    // The warning is shown and the empty list is still returned; callers stop on empty.
    if (selected.isEmpty())
        m_engine.prompter().message(Prompter::Box::Warning, "device not selected");
    return selected;
}

// The loops below show boxes, and a box runs the event loop: the list may refresh,
// and the window itself may close, before the next device's turn. So they walk a
// copy of the selection, find each device again by its MAC, and use nothing of the
// window after the first box.

void TdeviceViewFrm::sButton1Click()
{
    const QList<ListedDevice> selected = selectionOrWarning();
    if (selected.isEmpty())
        return;
    const TreeNode *subGroupNode = this->subGroupNode();
    // The names are read once, before any box can run the event loop.
    const QString group = subGroupNode ? subGroupNode->parent()->text() : QString();
    const QString subGroup = subGroupNode ? subGroupNode->text() : QString();
    // Opening a window shows no box; a box (no socket record, no free slot) ends the loop.
    for (const ListedDevice &device : selected)
        if (!m_windows.openStatistics(group, subGroup, device.label, device.mac, device.ip, true))
            break;
}

void TdeviceViewFrm::sButton2Click()
{
    const QList<ListedDevice> selected = selectedDevices();
    // Two or more selected devices are refused before the zero check, so each case gets its own
    // warning.
    if (selected.size() >= 2) {
        m_engine.prompter().message(Prompter::Box::Warning, "Too many devices selected.");
        return;
    }
    if (selectionOrWarning().isEmpty())
        return;
    // Nothing is shown if the shared configuration window does not exist. Its caption combines
    // this window's title with the device label.
    if (m_windows.configuration)
        m_windows.configuration->showFor("Configuration " + windowTitle() + "/" + selected.first().label,
                                         selected.first().mac);
}

void TdeviceViewFrm::sButton3Click()
{
    // Held in locals, so the loop reaches the engine and launcher without going through this
    // window.
    Engine &engine = m_engine;
    Launcher &launcher = m_launcher;
    // Each device's failure shows its own box and the loop goes on to the next device.
    for (const ListedDevice &device : selectionOrWarning()) {
        const std::optional<QString> address = checkedAddress(engine, device, webFailedText());
        if (!address)
            continue;
        QString reason;
        if (!launcher.openUrl("http://" + *address, reason))
            engine.prompter().message(Prompter::Box::Warning, webFailedText() + "\r" + reason);
    }
}

void TdeviceViewFrm::sButton4Click()
{
    Engine &engine = m_engine;
    Launcher &launcher = m_launcher;
    for (const ListedDevice &device : selectionOrWarning()) {
        const std::optional<QString> address = checkedAddress(engine, device, telnetFailedText());
        if (!address)
            continue;
        if (!launcher.openTelnet(*address)) {
            // The terminal or telnet is missing: the next device would fail the same way.
            engine.prompter().message(
                Prompter::Box::Warning,
                "Telnet could not be started: no terminal emulator with a telnet client was found.");
            return;
        }
    }
}

void TdeviceViewFrm::sButton5Click()
{
    Engine &engine = m_engine;
    for (const ListedDevice &device : selectionOrWarning()) {
        // Asked by the name the device has now: it may have reported a new one while
        // the box for the device before was open.
        const int row = engine.deviceTable().findRowByMac(device.mac);
        // Falls back to the listed label when the device has left the table; rebootRequest then
        // reports it cannot find the device.
        const QString label = row >= 0 ? engine.deviceTable().cell(row, DeviceTable::DisplayName) : device.label;
        if (engine.prompter().confirm(QStringLiteral("<%1> device reboot ?").arg(label)))
            rebootRequest(engine, device.mac);
    }
}

void TdeviceViewFrm::closeRequest()
{
    // Closes the enclosing MDI frame rather than this widget alone.
    MdiChild::frame(this)->close();
}

void TdeviceViewFrm::closeEvent(QCloseEvent *event)
{
    // Stopping both timers means no fill or prune runs once the window is closing.
    Timer1.stop();
    Timer2.stop();
    m_engine.closeDeviceListSlot(this);
    event->accept();
}
