#pragma once

#include "common/RootFolder.h"

#include <QMainWindow>
#include <array>
#include <functional>

class DoubleClickFilter;
class Launcher;
class Prompter;
class SettingsStore;
class SoundPlayer;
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

    TCorvanelMainFrm(SettingsStore &settings, MonitorPaths paths, Prompter &prompter, Launcher &launcher,
                     SoundPlayer &sound, QWidget *parent = nullptr);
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
    // lower bounds above), written to Config.ini at close.
    void applyWindowSize();
    void saveWindowSize();

    // The double-click flag kept by the application-wide mouse filter.
    bool doubleClickFlag() const;
    DoubleClickFilter &doubleClickFilter() { return *m_doubleClick; }

    // Whether the system's language is Korean (chooses the manual); tests set it.
    bool koreanSystem = false;
    // The local server name a running tool listens on; tests use their own.
    QString toolServerName;
    // Where the tool is looked for before PATH: the folder of our own executable.
    QString toolFolder;

    // Called for every MDI child by Close all after its close request, and at the
    // end to clear every window slot; the engine fills these in.
    std::function<void()> clearWindowSlots;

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
    void anchorToolBarButtons();

    SettingsStore &m_settings;
    MonitorPaths m_paths;
    Prompter &m_prompter;
    Launcher &m_launcher;
    SoundPlayer &m_sound;
    DoubleClickFilter *m_doubleClick = nullptr;
    int m_treeWidth = minimumTreeWidth;
    bool m_closed = false;
};
