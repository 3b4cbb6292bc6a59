#pragma once

#include "monitor/organisation/TreeCommandsMenu.h"

#include <QModelIndex>
#include <QString>

#include <functional>

class Engine;

// The operator's commands on the device tree: add, rename and delete groups, sub
// groups and devices, move devices and sub groups, and the double click. Each
// changes the tree and the device table together and saves both where needed.
// Questions and messages go through the engine's Prompter, so the commands run
// the same under a test script as behind the popup menu.
//
// Node indexes are indexes of the engine's tree model. Every command stops the
// tree update while it works and starts it again at its end, except where a
// refusal leaves it stopped (the check timer restarts it within 16 s).
class TreeCommands {
public:
    explicit TreeCommands(Engine &engine);

    // Level of a node: 0 group, 1 sub group, 2 device; -1 for none.
    int level(const QModelIndex &node) const;
    QString text(const QModelIndex &node) const;
    // Device nodes under a sub group.
    int deviceCount(const QModelIndex &subGroup) const;

    // The popup opened on a node: the tree update stops; the menu's items follow.
    TreeCommandsMenu popupOpened(const QModelIndex &node);

    void showDeviceList(const QModelIndex &node);
    void addGroup();
    void addSubGroup(const QModelIndex &group);
    void rename(const QModelIndex &node);
    void deleteDevice(const QModelIndex &device);
    void deleteDevices(const QModelIndex &subGroup);
    void deleteGroup(const QModelIndex &group);
    void deleteSubGroup(const QModelIndex &subGroup);
    void treeUpdateStart();

    // A drag passes over the tree.
    void dragOver();
    // A drop of `source` onto `target`.
    void drop(const QModelIndex &source, const QModelIndex &target);
    // A double click on a node; `flag` is the double-click flag at that moment.
    void doubleClick(const QModelIndex &node, bool flag);

    // Window hooks, set by the main window. Whether the device list window of
    // "group/sub group" is open (and restored if minimised):
    std::function<bool(const QString &caption)> deviceListWindowOpen = [](const QString &) { return false; };
    std::function<void(const QModelIndex &subGroup)> openDeviceList = [](const QModelIndex &) {};
    std::function<void(const QModelIndex &device)> openStatistics = [](const QModelIndex &) {};

    // Outcomes of the moves, for callers and tests.
    enum class Move { Refused, Accepted };
    Move moveDevice(const QModelIndex &device, const QModelIndex &targetSubGroup);
    Move moveSubGroup(const QModelIndex &subGroup, const QModelIndex &targetGroup);

private:
    bool windowsOpen() const;
    int rowOfDevice(const QModelIndex &device) const;
    void removeDevice(const QModelIndex &device, bool deleteNode);
    void clearRowsWhere(const std::function<bool(int row)> &match);
    void freeRow(int row);
    bool renameApplies(const QModelIndex &node, const QString &newText);
    void saveBoth();

    Engine &m_engine;
};
