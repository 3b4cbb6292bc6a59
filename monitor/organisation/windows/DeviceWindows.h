#pragma once

#include <QObject>
#include <QString>

class DeviceTreeModel;
class Engine;
class Launcher;
class QMdiArea;
class QMdiSubWindow;
class QWidget;
class TfrmConfiguration;
class TreeNode;
class TstatisticsFrm;

// Opens the device list and port statistics windows as MDI children of the main
// window: one device list window per sub group and one statistics window per
// device, each found again by its caption, each registered in its window slot.
// Both the tree and the device list window open statistics windows through here.
class DeviceWindows : public QObject {
    Q_OBJECT
public:
    DeviceWindows(Engine &engine, DeviceTreeModel &tree, QMdiArea &area, Launcher &launcher, QObject *parent = nullptr);

    // The device configuration window the device list windows show; may be none
    // (then "Configuration" does nothing).
    TfrmConfiguration *configuration = nullptr;

    // The text both opening commands show when every window slot is taken.
    static QString tooManyWindowsText() { return QStringLiteral("Too many windows are open."); }

    // The device list window of a sub group: raised when open, otherwise created
    // in the first free slot. (The tree commands that call this start the tree
    // update again afterwards.)
    void openDeviceList(TreeNode *subGroup);

    // The statistics window of a device given by group, sub group, label, MAC and
    // address; raised when open. `fromList` writes the creation to the system log.
    // False when it failed (no socket record, no free slot).
    bool openStatistics(const QString &group, const QString &subGroup, const QString &label, const QString &mac,
                        const QString &address, bool fromList);
    // The same from a device node of the tree: its row in the device table gives
    // address and MAC; without a row nothing happens.
    void openStatisticsFromTree(TreeNode *device);

    // Sends the close request to the first statistics window of a MAC (only while
    // MDI children exist). False when none was found.
    bool closeStatisticsOf(const QString &mac);

    // The MDI child whose caption is `caption`, if any.
    QMdiSubWindow *childWithCaption(const QString &caption) const;

    static QString statisticsCaption(const QString &group, const QString &subGroup, const QString &label,
                                     const QString &address);

signals:
    // A statistics window was created (the scope window's opener hooks in here).
    void statisticsOpened(TstatisticsFrm *window);

private:
    QMdiSubWindow *addChild(QWidget *widget, const QString &caption);
    static void bringForward(QMdiSubWindow *sub);

    Engine &m_engine;
    DeviceTreeModel &m_tree;
    QMdiArea &m_area;
    Launcher &m_launcher;
};
