#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class DeviceTreeModel;

// Whether the device table has a row with this group, sub group and display name.
using DeviceRowExists = std::function<bool(const QString &group, const QString &subGroup, const QString &displayName)>;

struct TreeStartupResult {
    bool fileFound = false;
    bool readFailed = false;      // the file exists but could not be read; it is left alone
    bool usedDefault = false;     // missing, unreadable or empty file: the default tree, not saved
    bool saved = false;
    QString saveError;            // why the pruned tree could not be saved
    QStringList formatErrors;     // malformed lines of the file
    QStringList removedNodes;     // device nodes without a device-table row, and nodes below device level
};

// The tree at start-up, after the device table has been loaded: the file's tree,
// or the default tree when there is none. Nodes with children are expanded; a
// device node stays (image 5) only when the device table has its row; nodes below
// the device level cannot stand for a device and are removed too. The pruned tree
// is saved at once. Sorting and the later image reset belong to the caller.
TreeStartupResult loadTreeAtStartup(DeviceTreeModel &model, const QString &treeListPath, const DeviceRowExists &rowExists);
