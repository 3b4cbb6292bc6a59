/*
 * Builds the monitor's main window: a menu bar and a flat tool bar whose buttons call the same
 * slots, a splitter holding the device tree pane and the MDI area, a bottom strip and three status
 * panels. The tree view shows the engine's DeviceTreeModel through a TreeIconProxy, and viewIndex
 * and nodeAt translate between view indexes and TreeNodes. Popups, double clicks and drops reach
 * TreeCommands with the node found that way. Expansion is kept in the model and mirrored both ways
 * between model and view. The constructor builds and wires everything at a minimum or stored size;
 * startUp runs the engine start and then re-applies and recentres at the saved size, and
 * closeEvent runs the shutdown sequence once.
 */
#include "monitor/organisation/windows/TCorvanelMainFrm.h"

#include "common/InstalledData.h"
#include "common/Launcher.h"
#include "common/Prompter.h"
#include "common/ToolServerName.h"
#include "monitor/core/Engine.h"
#include "monitor/core/SettingsStore.h"
#include "monitor/core/WindowLinks.h"
#include "monitor/diagnostics/windows/TAboutFrm.h"
#include "monitor/diagnostics/windows/TfrmConfig.h"
#include "monitor/diagnostics/windows/TfrmScope.h"
#include "monitor/diagnostics/windows/ThistoryFrm.h"
#include "monitor/diagnostics/windows/TstatisticsFrm.h"
#include "monitor/organisation/windows/DeviceWindows.h"
#include "monitor/organisation/windows/DoubleClickFilter.h"
#include "monitor/organisation/TreeCommands.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/windows/TolvenicLauncher.h"
#include "monitor/organisation/windows/TreeIconProxy.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QCloseEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Shared by the tool bar, the splitter handle and the bottom strip, so the three read as one frame
// around the tree and MDI area.
const QColor toolBarColour(238, 236, 225);
const QColor headerColour(242, 242, 242);

// Tool bar buttons: caption, left, width; the last three keep their distance to
// the right edge, measured in the design width.
constexpr int designClientWidth = 1153;
// Used both when a button is made and when the right-hand buttons are moved on a resize, so they
// never shift vertically.
constexpr int buttonTop = 8;
constexpr int buttonHeight = 25;
} // namespace

// The build steps run in this order because each uses widgets made by the one before: connectTree
// needs the tree view and MDI area from buildCentre and the popup actions from buildPopupMenu, and
// applyWindowSize needs the splitter.
TCorvanelMainFrm::TCorvanelMainFrm(Engine &engine, Launcher &launcher, SoundPlayer &sound, QWidget *parent)
    : QMainWindow(parent), m_engine(engine), m_settings(engine.settings()), m_paths(engine.paths()),
      m_prompter(engine.prompter()), m_commands(std::make_unique<TreeCommands>(engine)), m_launcher(launcher),
      m_sound(sound)
{
    setObjectName("CorvanelMainFrm");
    setWindowTitle("Corvanel v2.3");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Chooses the manual's language in HelpClick; being a public field, it can be overwritten
    // after construction.
    koreanSystem = QLocale::system().language() == QLocale::Korean;
    toolServerName = ToolServerName::current();
    // The folder TolvenicLauncher searches first for the tool.
    toolFolder = QCoreApplication::applicationDirPath();
    dataFolder = InstalledData::folder();

    // Installed here and removed again in closeEvent before the engine shuts down.
    m_doubleClick = new DoubleClickFilter(this);
    m_doubleClick->install();

    buildMenu();
    buildCentre();
    buildStatusBar();
    buildPopupMenu();
    connectTree();
    // At this point the settings may not be loaded yet, so this gives the minimum sizes at least;
    // startUp applies the size again.
    applyWindowSize();
    centreOnScreen();
}

TCorvanelMainFrm::~TCorvanelMainFrm()
{
    // The engine may outlive its window (and save once more when it goes).
    m_engine.setMdiChildCount({});
    m_engine.setFileSaveFailedHandler({});
}

void TCorvanelMainFrm::buildMenu()
{
    // Each menu entry is connected straight to a member slot and returned so the act... fields
    // keep it.
    auto action = [this](QMenu *menu, const QString &text, void (TCorvanelMainFrm::*slot)()) {
        QAction *a = menu->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu *file = menuBar()->addMenu("&File");
    actExit = action(file, "&Exit", &TCorvanelMainFrm::ExitClick);
    QMenu *tool = menuBar()->addMenu("&Tool");
    actConfiguration = action(tool, "Configuration", &TCorvanelMainFrm::ConfigurationClick);
    actTolvenic = action(tool, "&Tolvenic", &TCorvanelMainFrm::TolvenicClick);
    QMenu *view = menuBar()->addMenu("&View");
    actCascade = action(view, "Cascade the windows", &TCorvanelMainFrm::CascadeClick);
    actTile = action(view, "Tile the windows", &TCorvanelMainFrm::TileClick);
    // The same slot as the Close all tool bar button.
    actCloseAll = action(view, "Close all windows", &TCorvanelMainFrm::sSpeedButton4Click);
    QMenu *about = menuBar()->addMenu("&About");
    actHelp = action(about, "Help", &TCorvanelMainFrm::HelpClick);
    actAbout = action(about, "About", &TCorvanelMainFrm::AboutClick);
}

void TCorvanelMainFrm::buildToolBar()
{
    Panel1 = new QWidget;
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(41);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, toolBarColour);
    Panel1->setPalette(pal);

    // Buttons are placed by absolute geometry on Panel1, not by a layout; the design left is kept
    // as a property so anchorToolBarButtons can move the right-hand ones later.
    auto button = [this](const QString &caption, int left, int width, void (TCorvanelMainFrm::*slot)()) {
        auto *b = new QPushButton(caption, Panel1);
        b->setFlat(true);
        // The captions were laid out for an 8-point face; keep them inside their buttons.
        QFont small = b->font();
        small.setPointSize(8);
        // Faces wider than the one the layout was made for shrink until the caption fits.
        while (small.pointSizeF() > 6 && QFontMetrics(small).horizontalAdvance(caption) + 6 > width)
            small.setPointSizeF(small.pointSizeF() - 0.5);
        // The loop runs from 8 points down in steps of 0.5 and stops at 6, so a caption still too
        // wide at 6 points is left at that size.
        b->setFont(small);
        b->setGeometry(left, buttonTop, width, buttonHeight);
        b->setStyleSheet("QPushButton { border: 1px solid rgb(180, 176, 160); background: rgb(248, 247, 240); padding: 0px; }"
                         "QPushButton:hover { background: white; }"
                         "QPushButton:pressed { background: rgb(220, 218, 205); }");
        b->setProperty("designLeft", left);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    btnTolvenic = button("Tolvenic", 11, 73, &TCorvanelMainFrm::TolvenicClick);
    btnConfiguration = button("Configuration", 91, 73, &TCorvanelMainFrm::ConfigurationClick);
    btnHelp = button("Help", 171, 73, &TCorvanelMainFrm::HelpClick);
    btnAbout = button("About", 251, 73, &TCorvanelMainFrm::AboutClick);
    // These three are anchored to the right edge; the four above keep their left positions.
    btnCascade = button("Cascade", 979, 54, &TCorvanelMainFrm::CascadeClick);
    btnTile = button("Tile", 1035, 54, &TCorvanelMainFrm::TileClick);
    sSpeedButton4 = button("Close all", 1091, 54, &TCorvanelMainFrm::sSpeedButton4Click);
    btnConfiguration->setObjectName("btnConfiguration");
    sSpeedButton4->setObjectName("sSpeedButton4");
    // Panel1's resize events reach eventFilter, which re-anchors the right-hand buttons.
    Panel1->installEventFilter(this);
}

void TCorvanelMainFrm::anchorToolBarButtons()
{
    for (QPushButton *b : {btnCascade, btnTile, sSpeedButton4}) {
        // Example: Close all was designed at left 1091, so it stays 1153 - 1091 = 62 from the
        // right; with Panel1 1400 wide it moves to x = 1338.
        const int distance = designClientWidth - b->property("designLeft").toInt();
        b->move(Panel1->width() - distance, buttonTop);
    }
}

// Watches two objects: Panel1 for resizes and the tree view's viewport for drag and drop.
bool TCorvanelMainFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel1 && event->type() == QEvent::Resize)
        anchorToolBarButtons();
    if (watched == sTreeView1->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Only nodes of this tree may be dropped on it.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            // Foreign drags are consumed here as well as ignored, so the view never offers them a
            // drop.
            if (drag->source() != sTreeView1) {
                drag->ignore();
                return true;
            }
            // TreeCommands hears of every enter and move, and panel 2 tells the operator the tree
            // updates have stopped.
            m_commands->dragOver();
            setStatusText(2, "Tree Update Stopped.");
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // A drop from any other source is consumed too, with no action taken.
            if (drop->source() == sTreeView1)
                treeDropped(drop->position().toPoint());
            // The commands moved what they accepted; the view must not move anything itself.
            drop->setDropAction(Qt::IgnoreAction);
            drop->accept();
            return true;
        }
        default:
            break;
        }
    }
    // Everything else, including other viewport events, goes on to the base class.
    return QMainWindow::eventFilter(watched, event);
}

void TCorvanelMainFrm::buildCentre()
{
    buildToolBar();

    // A white boxed pane holding the header label above the tree view.
    TreePanel = new QFrame;
    TreePanel->setObjectName("TreePanel");
    TreePanel->setFrameShape(QFrame::Box);
    TreePanel->setLineWidth(1);
    TreePanel->setAutoFillBackground(true);
    QPalette white = TreePanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    TreePanel->setPalette(white);
    auto *treeLayout = new QVBoxLayout(TreePanel);
    treeLayout->setContentsMargins(1, 1, 1, 1);
    treeLayout->setSpacing(0);
    TreeHeader = new QLabel(" Device Tree");
    TreeHeader->setObjectName("TreeHeader");
    TreeHeader->setFixedHeight(22);
    TreeHeader->setAutoFillBackground(true);
    QPalette header = TreeHeader->palette();
    header.setColor(QPalette::Window, headerColour);
    TreeHeader->setPalette(header);
    sTreeView1 = new QTreeView;
    sTreeView1->setObjectName("sTreeView1");
    sTreeView1->setHeaderHidden(true);
    sTreeView1->setIndentation(19);
    sTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sTreeView1->setFrameShape(QFrame::NoFrame);
    // The tree decides itself what a double click does (see the tree commands).
    sTreeView1->setExpandsOnDoubleClick(false);
    sTreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sTreeView1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    treeLayout->addWidget(TreeHeader);
    treeLayout->addWidget(sTreeView1);

    MdiArea = new QMdiArea;
    MdiArea->setObjectName("MdiArea");
    MdiArea->setBackground(QColor(171, 171, 171));

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(7);
    // Neither pane can be dragged down to nothing.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(TreePanel);
    Splitter1->addWidget(MdiArea);
    // Only the MDI area grows or shrinks with the window; the tree pane keeps its width.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background: rgb(%1, %2, %3); }")
                                 .arg(toolBarColour.red())
                                 .arg(toolBarColour.green())
                                 .arg(toolBarColour.blue()));
    // m_treeWidth follows only the operator's dragging of the handle; it is what treePanelWidth
    // reports and closeEvent saves.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { m_treeWidth = Splitter1->sizes().value(0); });

    BottomStrip = new QWidget;
    BottomStrip->setObjectName("BottomStrip");
    BottomStrip->setFixedHeight(15);
    BottomStrip->setAutoFillBackground(true);
    QPalette strip = BottomStrip->palette();
    strip.setColor(QPalette::Window, toolBarColour);
    BottomStrip->setPalette(strip);

    auto *centre = new QWidget;
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(BottomStrip);
    setCentralWidget(centre);
}

void TCorvanelMainFrm::buildStatusBar()
{
    // Panels 0 and 1 are centred at a fixed width; panel 2 takes the rest of the bar.
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel;
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        if (i < 2) {
            panel->setAlignment(Qt::AlignCenter);
            panel->setFixedWidth(120);
            statusBar()->addWidget(panel);
        } else {
            statusBar()->addWidget(panel, 1);
        }
        StatusPanels[i] = panel;
    }
}

void TCorvanelMainFrm::setStatusText(int panel, const QString &text)
{
    // Indexes outside 0..2 are ignored; statusText gives an empty string for them.
    if (panel >= 0 && panel < 3)
        StatusPanels[panel]->setText(text);
}

QString TCorvanelMainFrm::statusText(int panel) const
{
    return panel >= 0 && panel < 3 ? StatusPanels[panel]->text() : QString();
}

void TCorvanelMainFrm::setStatusPanelWidth(int panel, int width)
{
    // Only panels 0 and 1 have a fixed width; panel 2 stretches, so width requests for it are
    // ignored.
    if (panel >= 0 && panel < 2)
        StatusPanels[panel]->setFixedWidth(width);
}

int TCorvanelMainFrm::mdiChildCount() const
{
    // Handed to the engine through setMdiChildCount in connectTree.
    return int(MdiArea->subWindowList().size());
}

int TCorvanelMainFrm::treePanelWidth() const
{
    // The last applied or dragged width, not read back from the splitter.
    return m_treeWidth;
}

void TCorvanelMainFrm::applyWindowSize()
{
    const GeneralSettings &g = m_settings.general;
    // Example: stored 900 x 700 with a tree of 150 becomes 1024 x 768 with a tree of 200, and the
    // MDI area gets 1024 - 200 - 7 = 817.
    const int width = std::max(minimumFormWidth, g.formWidth);
    const int height = std::max(minimumFormHeight, g.formHeight);
    m_treeWidth = std::max(minimumTreeWidth, g.treeWidth);
    resize(width, height);
    // The MDI side is at least 1 so the splitter never gets a zero or negative size.
    Splitter1->setSizes({m_treeWidth, std::max(1, width - m_treeWidth - Splitter1->handleWidth())});
}

bool TCorvanelMainFrm::doubleClickFlag() const
{
    return m_doubleClick->flag();
}

void TCorvanelMainFrm::ExitClick()
{
    // Goes through closeEvent, so the shutdown sequence runs here as for any other close.
    close();
}

void TCorvanelMainFrm::ConfigurationClick()
{
    // A modal dialog living on the stack; exec returns only when it is closed.
    TfrmConfig dialog(m_engine, m_paths.waveFolder, m_prompter, m_sound, this);
    dialog.exec();
}

void TCorvanelMainFrm::AboutClick()
{
    TAboutFrm about(this);
    about.exec();
}

void TCorvanelMainFrm::TolvenicClick()
{
    // Neither outcome is reported: a tool that cannot start simply does not appear.
    TolvenicLauncher(m_launcher, toolFolder, toolServerName).launch();
}

void TCorvanelMainFrm::CascadeClick()
{
    MdiArea->cascadeSubWindows();
}

void TCorvanelMainFrm::TileClick()
{
    MdiArea->tileSubWindows();
}

void TCorvanelMainFrm::sSpeedButton4Click()
{
    // With no child windows there is nothing to confirm.
    if (MdiArea->subWindowList().isEmpty())
        return;
    if (!m_prompter.confirm("All device list/statistics windows close?"))
        return;
    // Taken after the box: while it was open, windows may have closed (and gone).
    const QList<QMdiSubWindow *> children = MdiArea->subWindowList();
    for (QMdiSubWindow *child : children) {
        // Windows behind a ClosableLink close through it, which lets the link decide; any other
        // child is closed directly.
        if (auto *link = dynamic_cast<ClosableLink *>(child->widget()))
            link->closeRequest();
        else
            child->close();
    }
    // Whatever did not close is no longer tracked, and loses its caption so that it
    // no longer passes for the window of its sub group or device.
    const auto blankCaption = [](QObject *link) {
        // Empty slots and links that are not widgets are passed over.
        auto *widget = dynamic_cast<QWidget *>(link);
        if (!widget)
            return;
        widget->setWindowTitle(QString());
        // The frame's title is cleared too, because deviceListWindowOpen matches the MDI frames'
        // titles to find an open window.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(widget->parentWidget()))
            sub->setWindowTitle(QString());
    };
    for (int i = 0; i < WindowSlots<DeviceListLink>::Size; ++i) {
        blankCaption(dynamic_cast<QObject *>(m_engine.deviceListSlots().at(i)));
        blankCaption(dynamic_cast<QObject *>(m_engine.statisticsSlots().at(i)));
    }
    // Every slot is emptied, whether its window closed or not.
    m_engine.releaseAllWindowSlots();
}

void TCorvanelMainFrm::HelpClick()
{
    // The operator's own copy in the root folder wins over the one installed with the program.
    const QString file = koreanSystem ? "Corvanel_Manual_Kor.pdf" : "Corvanel_Manual_Eng.pdf";
    // Native separators are used because these paths also appear in the messages below.
    const QString root = QDir::toNativeSeparators(m_paths.root);
    const QString installed = QDir::toNativeSeparators(dataFolder);
    QString path = QDir(root).filePath(file);
    if (!QFileInfo(path).isFile())
        path = QDir(installed).filePath(file);
    // Found neither in the root folder nor in the installed data folder.
    if (!QFileInfo(path).isFile()) {
        // Name the folders really searched, so the operator knows where a copy helps.
        QString text;
        // The message texts use \r to break lines in the box.
        if (koreanSystem)
            text = QString::fromUtf8("Corvanel 폴더에 매뉴얼 파일이 없습니다. 매뉴얼 파일 \r'") + file + "'"
                + QString::fromUtf8("을 루트 폴더 ") + "\r" + "'" + root + "'" + QString::fromUtf8("에 넣어주세요.")
                + "\r" + QString::fromUtf8("찾아본 폴더: '") + root + "', '" + installed + "'";
        else
            text = "Manual file not found. \r'" + file + "'" + " manual file copy to" + "\r" + "'" + root + "'"
                + " folder." + "\r" + "Looked in '" + root + "' and '" + installed + "'.";
        m_prompter.message(Prompter::Box::Warning, text);
        return;
    }
    // A manual that exists but cannot be opened is reported with its full path.
    if (!m_launcher.openDocument(path))
        m_prompter.message(Prompter::Box::Warning, "Manual file open error. <'" + path + "'" + ">");
}

void TCorvanelMainFrm::closeEvent(QCloseEvent *event)
{
    // m_closed makes the sequence run once; any later close event is simply accepted.
    if (!m_closed) {
        m_closed = true;
        // Running scopes are stopped first, so no device keeps streaming to a monitor
        // that is gone: their stop requests leave with the rest of the queue before
        // the sender stops.
        for (TfrmScope *scope : findChildren<TfrmScope *>())
            if (scope->isVisible())
                scope->close();
        // Sends what is queued, including the scopes' stop requests, before closeQuery and
        // shutdown.
        m_engine.sendQueuedRequests();
        m_engine.closeQuery();
        // The application-wide mouse filter goes before the engine shuts down.
        m_doubleClick->remove();
        // Tree width, window width and height are handed over for the engine to write at close.
        m_engine.shutdown(Engine::WindowSizes{treePanelWidth(), width(), height()});
    }
    // The close is always accepted; nothing here refuses it.
    event->accept();
}

void TCorvanelMainFrm::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Every handler acts on m_popupNode as set by preparePopup, not on the current selection at
    // the moment the item is chosen.
    auto item = [this](const QString &caption, auto handler) {
        QAction *a = PopupMenu1->addAction(caption);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    popMenuShowDeviceList = item("Show Device List", [this] { m_commands->showDeviceList(m_popupNode); });
    PopupMenu1->addSeparator();
    popMenuAddGroup = item("Add Group", [this] { m_commands->addGroup(); });
    popMenuAddSubGroup = item("Add Sub Group", [this] { m_commands->addSubGroup(m_popupNode); });
    PopupMenu1->addSeparator();
    popMenuDeleteItem = item("Delete device", [this] { m_commands->deleteDevice(m_popupNode); });
    popmenuDeleteItems = item("Delete devices", [this] { m_commands->deleteDevices(m_popupNode); });
    popMenuDeleteGroup = item("Delete Group", [this] { m_commands->deleteGroup(m_popupNode); });
    popMenuDeleteSubGroup = item("Delete Sub Group", [this] { m_commands->deleteSubGroup(m_popupNode); });
    PopupMenu1->addSeparator();
    popMenuRename = item("Rename", [this] { m_commands->rename(m_popupNode); });
    popMenuTreeUpdateStart = item("Tree update start", [this] { m_commands->treeUpdateStart(); });
    // A node removed while the menu was open must not be acted on.
    connect(&m_engine.tree(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                // Nothing to check when the menu was opened on empty space or its node is already
                // gone.
                if (!m_popupNode)
                    return;
                // Walks from the popup node up through its ancestors; if any of them is among the
                // rows being removed, as when a group holding the device is deleted, the node goes
                // with them and m_popupNode is cleared.
                for (const TreeNode *n = m_popupNode; n; n = n->parent()) {
                    const QModelIndex i = m_engine.tree().indexFromNode(n);
                    if (i.isValid() && i.parent() == parent && i.row() >= first && i.row() <= last) {
                        m_popupNode = nullptr;
                        return;
                    }
                }
            });
}

void TCorvanelMainFrm::preparePopup(TreeNode *node)
{
    // Stored before the menu opens; the item handlers read it when they run.
    m_popupNode = node;
    // TreeCommands decides which items apply to this node; a null node is passed on as it is.
    const TreeCommandsMenu m = m_commands->popupOpened(node);
    popMenuShowDeviceList->setEnabled(m.showDeviceList);
    popMenuAddGroup->setEnabled(m.addGroup);
    popMenuAddSubGroup->setEnabled(m.addSubGroup);
    popMenuDeleteItem->setEnabled(m.deleteDevice);
    popmenuDeleteItems->setEnabled(m.deleteDevices);
    popMenuDeleteGroup->setEnabled(m.deleteGroup);
    popMenuDeleteSubGroup->setEnabled(m.deleteSubGroup);
    popMenuRename->setEnabled(m.rename);
    popMenuTreeUpdateStart->setEnabled(m.treeUpdateStart);
}

QModelIndex TCorvanelMainFrm::viewIndex(const TreeNode *node) const
{
    // A null node gives an invalid index.
    return node ? m_treeProxy->mapFromSource(m_engine.tree().indexFromNode(node)) : QModelIndex();
}

TreeNode *TCorvanelMainFrm::nodeAt(const QModelIndex &index) const
{
    // An invalid index, such as a point over empty space, gives a null node.
    return index.isValid() ? m_engine.tree().nodeFromIndex(m_treeProxy->mapToSource(index)) : nullptr;
}

void TCorvanelMainFrm::connectTree()
{
    // The view sees the model only through this proxy, so every index crossing between view and
    // model is mapped.
    m_treeProxy = new TreeIconProxy(this);
    m_treeProxy->setSourceModel(&m_engine.tree());
    sTreeView1->setModel(m_treeProxy);
    // A label wider than the panel is not cut off: the column grows to the widest
    // label shown and a horizontal scroll bar appears; the tooltip gives it whole.
    sTreeView1->header()->setStretchLastSection(false);
    sTreeView1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    sTreeView1->setIconSize(QSize(16, 16));
    sTreeView1->setDragEnabled(true);
    sTreeView1->setAcceptDrops(true);
    sTreeView1->setDropIndicatorShown(true);
    sTreeView1->setDragDropMode(QAbstractItemView::DragDrop);
    sTreeView1->setDefaultDropAction(Qt::MoveAction);
    // Routes the viewport's drag and drop events through eventFilter.
    sTreeView1->viewport()->installEventFilter(this);
    sTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(sTreeView1, &QTreeView::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The right button selects and focuses the node under the pointer.
        const QModelIndex index = sTreeView1->indexAt(pos);
        if (index.isValid())
            sTreeView1->setCurrentIndex(index);
        // A right click on empty space leaves the current node as it was and passes a null node,
        // so the items are set for no node.
        preparePopup(nodeAt(index));
        PopupMenu1->exec(sTreeView1->viewport()->mapToGlobal(pos));
    });
    connect(sTreeView1, &QTreeView::doubleClicked, this, &TCorvanelMainFrm::treeDoubleClicked);

    // Expansion lives in the model; the view follows it, and the operator's own
    // expanding and collapsing goes back into it.
    connect(&m_engine.tree(), &DeviceTreeModel::expandedChanged, this, [this](const QModelIndex &index, bool on) {
        // Model to view: an expansion changed in the model is shown in the view.
        sTreeView1->setExpanded(m_treeProxy->mapFromSource(index), on);
    });
    connect(sTreeView1, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        // View to model: the operator's expand and collapse are stored on the node.
        if (TreeNode *n = nodeAt(index))
            m_engine.tree().setExpanded(n, true);
    });
    connect(sTreeView1, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (TreeNode *n = nodeAt(index))
            m_engine.tree().setExpanded(n, false);
    });
    // After a reset, a layout change, inserted or moved rows, the view's expansion may no longer
    // match the model, so the whole state is laid on again.
    connect(&m_engine.tree(), &QAbstractItemModel::modelReset, this, &TCorvanelMainFrm::showTreeExpansion);
    connect(&m_engine.tree(), &QAbstractItemModel::layoutChanged, this, &TCorvanelMainFrm::showTreeExpansion);
    connect(&m_engine.tree(), &QAbstractItemModel::rowsInserted, this, &TCorvanelMainFrm::showTreeExpansion);
    connect(&m_engine.tree(), &QAbstractItemModel::rowsMoved, this, &TCorvanelMainFrm::showTreeExpansion);

    // The device-state message: the node is made visible.
    connect(&m_engine, &Engine::revealNode, this, [this](const QModelIndex &index) {
        const QModelIndex v = m_treeProxy->mapFromSource(index);
        // Every ancestor is expanded so the node is actually shown before it is scrolled into
        // view.
        for (QModelIndex p = v.parent(); p.isValid(); p = p.parent())
            sTreeView1->expand(p);
        sTreeView1->scrollTo(v);
    });
    connect(&m_engine, &Engine::statusTextChanged, this, [this](int panel, const QString &text) {
        setStatusText(panel, text);
        // Once the server is open the address and port panels narrow.
        if (panel == 0)
            setStatusPanelWidth(0, 100);
        else if (panel == 1)
            setStatusPanelWidth(1, 70);
    });

    // Lets the engine ask how many MDI children are open without knowing this window.
    m_engine.setMdiChildCount([this] { return mdiChildCount(); });
    m_engine.setFileSaveFailedHandler([this](const QString &path, const QString &reason) {
        const QString text = QFileInfo(path).fileName() + " could not be saved:\r" + path + "\r" + reason
            + ".\rThe previous file is kept.";
        // While the monitor runs, a save may come from inside a datagram's handling:
        // the box waits for the event loop, so no datagram is handled inside another.
        // At closing it is shown at once, while there is still a window to show it.
        if (m_closed)
            m_prompter.message(Prompter::Box::Warning, text);
        else
            QTimer::singleShot(0, this, [this, text] { m_prompter.message(Prompter::Box::Warning, text); });
    });
    // Opens device list and statistics windows inside this window's MDI area.
    m_deviceWindows = new DeviceWindows(m_engine, *MdiArea, m_launcher, this);
    // "Scope" of a statistics window opens the scope window of its selected port.
    connect(m_deviceWindows, &DeviceWindows::statisticsOpened, this, [this](TstatisticsFrm *statistics) {
        // Each statistics window gets its openers as it opens; they read its device fields and
        // selected ports at the time of the click.
        statistics->setScopeOpener([this](TstatisticsFrm &w, const QString &caption) {
            TfrmScope::open(m_engine, m_prompter, this, w.Mac, w.DeviceSlot, caption, w.selectedPort());
        });
        // "History" opens the device's history window with the selected ports.
        statistics->setHistoryOpener([this](TstatisticsFrm &w, const QList<int> &ports) {
            ThistoryFrm::open(m_engine, m_prompter, this, w.Mac, w.DeviceLabel, ports);
        });
    });
    // TreeCommands reaches the windows only through these functions.
    m_commands->openDeviceList = [this](TreeNode *subGroup) { m_deviceWindows->openDeviceList(subGroup); };
    m_commands->openStatistics = [this](TreeNode *device) { m_deviceWindows->openStatisticsFromTree(device); };
    // Finds an open device list by its caption and restores it if minimised; true tells the caller
    // one is already open.
    m_commands->deviceListWindowOpen = [this](const QString &caption) {
        for (QMdiSubWindow *child : MdiArea->subWindowList()) {
            if (child->windowTitle() == caption) {
                if (child->isMinimized())
                    child->showNormal();
                return true;
            }
        }
        return false;
    };
}

void TCorvanelMainFrm::showTreeExpansion()
{
    // In pre-order, so a parent is set before its children; only nodes with children have an
    // expansion to show.
    for (const TreeNode *node : m_engine.tree().preOrder())
        if (node->childCount() > 0)
            sTreeView1->setExpanded(viewIndex(node), node->isExpanded());
}

void TCorvanelMainFrm::startUp()
{
    // Loads the engine first so the settings read by applyWindowSize are the saved ones.
    m_engine.startUp();
    applyWindowSize();
    // The saved size is known only now; the window opens centred at that size.
    centreOnScreen();
    // The tree loaded by the engine is shown with its stored expansion.
    showTreeExpansion();
}

void TCorvanelMainFrm::centreOnScreen()
{
    // Without a primary screen the window stays where it is.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Invalid indexes and rows without a node are ignored.
void TCorvanelMainFrm::treeDoubleClicked(const QModelIndex &index)
{
    TreeNode *node = nodeAt(index);
    if (!node)
        return;
    // A double click never collapses a node; a collapsed one is only expanded
    // (expanding clears the double-click flag).
    if (node->childCount() > 0 && !sTreeView1->isExpanded(index)) {
        sTreeView1->expand(index);
        m_doubleClick->setFlag(false);
    }
    // The flag, possibly just cleared by the expansion, lets TreeCommands decide what the double
    // click does.
    m_commands->doubleClick(node, m_doubleClick->flag());
}

void TCorvanelMainFrm::treeDropped(const QPoint &viewportPos)
{
    // The dragged node is the current one, since the view starts a drag from the current item.
    TreeNode *source = nodeAt(sTreeView1->currentIndex());
    if (!source)
        return;
    // The target is null when the drop lands on empty space; TreeCommands decides what that means.
    m_commands->drop(source, nodeAt(sTreeView1->indexAt(viewportPos)));
}
