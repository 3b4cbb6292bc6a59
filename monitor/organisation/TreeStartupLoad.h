#pragma once

#include "monitor/core/DeviceTreeLink.h"

class DeviceTreeModel;

// The tree at start-up, after the device table has been loaded: the file's tree,
// or the default tree when there is none. Nodes with children are expanded; a
// device node stays (image 5) only when the device table has its row; nodes below
// the device level cannot stand for a device and are removed too. The pruned tree
// is saved at once. Sorting and the later image reset belong to the caller.
TreeStartupResult loadTreeAtStartup(DeviceTreeModel &model, const QString &treeListPath, const DeviceRowExists &rowExists);
