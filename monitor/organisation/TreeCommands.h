#pragma once

#include "monitor/organisation/TreeCommandsMenu.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QString>

#include <functional>
#include <optional>

class Engine;
class TreeNode;

// The operator's commands on the device tree: add, rename and delete groups, sub
// groups and devices, move devices and sub groups, and the double click. Each
// changes the tree and the device table together and saves both where needed.
// Questions and messages go through the engine's Prompter, so the commands run
// the same under a test script as behind the popup menu.
//
// Nodes are those of the engine's tree model. Every command stops the
// tree update while it works and starts it again at its end, except where a
// refusal leaves it stopped (the check timer restarts it within 16 s).
class TreeCommands {
public:
    explicit TreeCommands(Engine &engine);

    // Device nodes under a sub group.
    static int deviceCount(const TreeNode *subGroup);

    // The popup opened on a node: the tree update stops; the menu's items follow.
    TreeCommandsMenu popupOpened(TreeNode *node);

    void showDeviceList(TreeNode *node);
    void addGroup();
    void addSubGroup(TreeNode *group);
    void rename(TreeNode *node);
    void deleteDevice(TreeNode *device);
    void deleteDevices(TreeNode *subGroup);
    void deleteGroup(TreeNode *group);
    void deleteSubGroup(TreeNode *subGroup);
    void treeUpdateStart();

    // A drag passes over the tree.
    void dragOver();
    // A drop of `source` onto `target`.
    void drop(TreeNode *source, TreeNode *target);
    // A double click on a node; `flag` is the double-click flag at that moment.
    void doubleClick(TreeNode *node, bool flag);

    // Window hooks, set by the main window. Whether the device list window of
    // "group/sub group" is open (and restored if minimised):
    std::function<bool(const QString &caption)> deviceListWindowOpen = [](const QString &) { return false; };
    std::function<void(TreeNode *subGroup)> openDeviceList = [](TreeNode *) {};
    std::function<void(TreeNode *device)> openStatistics = [](TreeNode *) {};

    // Outcomes of the moves, for callers and tests.
    enum class Move { Refused, Accepted };
    Move moveDevice(TreeNode *device, TreeNode *targetSubGroup);
    Move moveSubGroup(TreeNode *subGroup, TreeNode *targetGroup);

private:
    // Asks for a group, sub group or device name; trimmed, and refused (as if
    // cancelled, with a message) when it holds a comma or is empty.
    std::optional<QString> askName(const QString &title, const QString &label, const QString &initial = {});
    bool windowsOpen() const;
    // Every delete is refused while device windows are open, and holds the tree
    // update while it asks and acts.
    void confirmedDelete(const QString &refusal, const QString &question, const std::function<void()> &action);
    int rowOfDevice(TreeNode *device) const;
    void removeDevice(TreeNode *device, bool deleteNode);
    void clearRowsWhere(const std::function<bool(int row)> &match);
    bool renameApplies(TreeNode *node, const QString &newText);
    void saveBoth();

    Engine &m_engine;
};
