#pragma once

#include "common/RootFolder.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

class DeviceWindows;
class DoubleClickFilter;
class Engine;
class Launcher;
class Prompter;
class SettingsStore;
class SoundPlayer;
class TreeCommands;
class TreeIconProxy;
class TreeNode;
class QMenu;
class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QPushButton;
class QSplitter;
class QTreeView;

// The monitor's main window: tool bar, menu, device tree pane, MDI area for the
// device list and statistics windows, and the status bar. It owns the window size
// kept in Config.ini, Close all / Cascade / Tile, Help and the launch of the tool.
class TCorvanelMainFrm : public QMainWindow {
    Q_OBJECT
public:
    // The window opens at least this large, whatever Config.ini says.
    static constexpr int minimumFormWidth = 1024;
    static constexpr int minimumFormHeight = 768;
    static constexpr int minimumTreeWidth = 200;

    TCorvanelMainFrm(Engine &engine, Launcher &launcher, SoundPlayer &sound, QWidget *parent = nullptr);

    // The start-up sequence: the engine starts (tables, settings, logs, files, tree,
    // timers), then the window takes its size and shows the tree as loaded.
    void startUp();
    ~TCorvanelMainFrm() override;

    // Controls, named as on the form.
    QWidget *Panel1 = nullptr; // tool bar
    QPushButton *btnTolvenic = nullptr;
    QPushButton *btnConfiguration = nullptr;
    QPushButton *btnHelp = nullptr;
    QPushButton *btnAbout = nullptr;
    QPushButton *btnCascade = nullptr;
    QPushButton *btnTile = nullptr;
    QPushButton *sSpeedButton4 = nullptr; // Close all
    QFrame *TreePanel = nullptr;
    QLabel *TreeHeader = nullptr;
    QTreeView *sTreeView1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QMdiArea *MdiArea = nullptr;
    QWidget *BottomStrip = nullptr;
    std::array<QLabel *, 3> StatusPanels{};

    QAction *actExit = nullptr;
    QAction *actConfiguration = nullptr;
    QAction *actTolvenic = nullptr;
    QAction *actCascade = nullptr;
    QAction *actTile = nullptr;
    QAction *actCloseAll = nullptr;
    QAction *actHelp = nullptr;
    QAction *actAbout = nullptr;

    // Status bar panels 0..2.
    void setStatusText(int panel, const QString &text);
    QString statusText(int panel) const;
    void setStatusPanelWidth(int panel, int width);

    int mdiChildCount() const;
    int treePanelWidth() const;

    // Window size: applied from the in-memory settings at start-up (with the
    // lower bounds above); the engine writes it to Config.ini at close.
    void applyWindowSize();

    // The double-click flag kept by the application-wide mouse filter.
    bool doubleClickFlag() const;
    DoubleClickFilter &doubleClickFilter() { return *m_doubleClick; }

    // Whether the system's language is Korean (chooses the manual); tests set it.
    bool koreanSystem = false;
    // The local server name a running tool listens on; tests use their own.
    QString toolServerName;
    // Where the tool is looked for before PATH: the folder of our own executable.
    QString toolFolder;
    // The installed data folder, where Help looks for a manual missing from the root folder.
    QString dataFolder;

    // The tree's popup menu and its items; they act on the node that was selected
    // when the menu opened.
    QMenu *PopupMenu1 = nullptr;
    QAction *popMenuShowDeviceList = nullptr;
    QAction *popMenuAddGroup = nullptr;
    QAction *popMenuAddSubGroup = nullptr;
    QAction *popMenuDeleteItem = nullptr;
    QAction *popmenuDeleteItems = nullptr;
    QAction *popMenuDeleteGroup = nullptr;
    QAction *popMenuDeleteSubGroup = nullptr;
    QAction *popMenuRename = nullptr;
    QAction *popMenuTreeUpdateStart = nullptr;
    // Opening the popup on a node (none for empty space): stops the tree update
    // and sets which items are on.
    void preparePopup(TreeNode *node);

    TreeCommands &commands() { return *m_commands; }
    // Opens the device list and statistics windows in the MDI area.
    DeviceWindows &deviceWindows() { return *m_deviceWindows; }
    Engine &engine() { return m_engine; }
    // The view's index of a node and back.
    QModelIndex viewIndex(const TreeNode *node) const;
    TreeNode *nodeAt(const QModelIndex &viewIndex) const;
    // A double click on a node of the tree.
    void treeDoubleClicked(const QModelIndex &viewIndex);
    // A drop of the selected node onto the node at a point of the tree's viewport.
    void treeDropped(const QPoint &viewportPos);

public slots:
    void ExitClick();
    void ConfigurationClick();
    void AboutClick();
    void TolvenicClick();
    void CascadeClick();
    void TileClick();
    void sSpeedButton4Click(); // Close all
    void HelpClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void buildMenu();
    void buildCentre();
    void buildStatusBar();
    void buildPopupMenu();
    void connectTree();
    void showTreeExpansion();
    void anchorToolBarButtons();
    void centreOnScreen();

    Engine &m_engine;
    const SettingsStore &m_settings;
    MonitorPaths m_paths;
    Prompter &m_prompter;
    std::unique_ptr<TreeCommands> m_commands;
    TreeIconProxy *m_treeProxy = nullptr;
    TreeNode *m_popupNode = nullptr;
    Launcher &m_launcher;
    SoundPlayer &m_sound;
    DoubleClickFilter *m_doubleClick = nullptr;
    DeviceWindows *m_deviceWindows = nullptr;
    int m_treeWidth = minimumTreeWidth;
    bool m_closed = false;
};
