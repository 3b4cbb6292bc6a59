#pragma once

#include <QString>

// Which items of the tree's popup menu are on for the selected node. "Add Group"
// and "Tree update start" are always on. "Default" is recognised by name only.
struct TreeCommandsMenu {
    enum class Node { None, Group, SubGroup, Device };

    bool showDeviceList = false;
    bool addGroup = true;
    bool addSubGroup = false;
    bool deleteDevice = false;
    bool deleteDevices = false;
    bool deleteGroup = false;
    bool deleteSubGroup = false;
    bool rename = false;
    bool treeUpdateStart = true;

    // node: what is selected; text: its text; parentText: its parent's text (the
    // sub group of a device node); hasDevices: a sub group with device nodes.
    static TreeCommandsMenu forNode(Node node, const QString &text = {}, const QString &parentText = {},
                                    bool hasDevices = false);

    bool operator==(const TreeCommandsMenu &) const = default;
};
