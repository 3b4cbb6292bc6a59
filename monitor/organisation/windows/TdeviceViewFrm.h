#pragma once

#include "monitor/core/WindowLinks.h"

#include <QPersistentModelIndex>
#include <QTimer>
#include <QWidget>

class DeviceWindows;
class DeviceTreeModel;
class Engine;
class Launcher;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TreeNode;

// The device list window of one sub group: one line per device with its label,
// address, MAC, start time, model and version, refreshed every 3 s from the tree,
// the device table and DeviceDetail.ini; its buttons open the devices' statistics
// windows, the configuration window, the web page and telnet, or reboot them.
class TdeviceViewFrm : public QWidget, public DeviceListLink {
    Q_OBJECT
public:
    // List columns.
    enum Column { NameColumn, IpColumn, MacColumn, StartColumn, ModelColumn, VersionColumn, ColumnCount };

    TdeviceViewFrm(Engine &engine, DeviceTreeModel &tree, DeviceWindows &windows, Launcher &launcher,
                   QWidget *parent = nullptr);
    ~TdeviceViewFrm() override;

    // Set by the opener: the nodes of the sub group shown and the slot taken.
    void setNodes(TreeNode *group, TreeNode *subGroup, int slot);
    // The sub group node the window lists, looked up through the tree model; none
    // once the node is gone (a freed node is never mistaken for it).
    TreeNode *subGroupNode() const;
    TreeNode *groupNode() const;
    int slotIndex() const { return m_slot; }

    // Controls, named as on the form.
    QWidget *Panel1 = nullptr;
    QPushButton *sButton1 = nullptr; // Statistic
    QPushButton *sButton2 = nullptr; // Configuration
    QPushButton *sButton3 = nullptr; // Connect Web
    QPushButton *sButton4 = nullptr; // Connect Telnet
    QPushButton *sButton5 = nullptr; // Reboot!!!
    QTreeWidget *sListView1 = nullptr;
    QTimer Timer1; // 50 ms, once: columns and the first fill
    QTimer Timer2; // 3000 ms: the refresh

    void Timer1Timer();
    void Timer2Timer();
    // One refresh: fill, images, prune.
    void refresh();

    // The entries shown, in list order.
    QList<QTreeWidgetItem *> entries() const;
    QList<QTreeWidgetItem *> selectedEntries() const;

    // A selected device as the list showed it. The buttons take the selection by
    // value before their first box: a box runs the event loop, and the 3 s refresh
    // may delete an entry meanwhile. After each box the device is found again by
    // its MAC.
    struct ListedDevice {
        QString label;
        QString mac;
        QString ip;
    };

    void closeRequest() override;

public slots:
    void sButton1Click();
    void sButton2Click();
    void sButton3Click();
    void sButton4Click();
    void sButton5Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fill();
    void updateImages();
    void setImage(QTreeWidgetItem *entry, int image);
    QList<ListedDevice> selectedDevices() const;
    // The selected devices; none gives the warning "device not selected".
    QList<ListedDevice> selectionOrWarning() const;
    void prune();
    void sortEntries();
    int aliveImage(const QString &mac) const;

    Engine &m_engine;
    DeviceTreeModel &m_tree;
    DeviceWindows &m_windows;
    Launcher &m_launcher;
    QPersistentModelIndex m_subGroup;
    int m_slot = -1;
    bool m_columnsMade = false;
};
