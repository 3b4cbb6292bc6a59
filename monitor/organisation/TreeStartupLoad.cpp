/*
 * Builds the start-up tree. It reads the file and falls back to the default tree when the file
 * cannot be read or is empty; otherwise it prunes device nodes the device table lacks and writes
 * the pruned tree straight back.
 */
#include "monitor/organisation/TreeStartupLoad.h"

#include "monitor/organisation/DeviceTreeModel.h"
#include "monitor/organisation/TreeListFile.h"

namespace {

// Pre-order: a node is looked at before its children.
void prune(DeviceTreeModel &model, TreeNode *node, const DeviceRowExists &rowExists, QStringList &removed)
{
    if (node->childCount() > 0)
        model.setExpanded(node, true);
    int row = 0;
    while (row < node->childCount()) {
        TreeNode *child = node->child(row);
        const int level = child->level();
        bool keep = true;
        if (level == 2) {
            // A device node is looked up by its group, sub group and own text, the three names a
            // device table row must match.
            keep = rowExists(child->parent()->parent()->text(), child->parent()->text(), child->text());
            if (keep)
                model.setImageIndex(child, DeviceTreeModel::FailedImage);
        } else if (level > 2) {
            keep = false;
        }
        if (!keep) {
            removed.append(child->text());
            model.remove(child);
            // The next sibling moves into the removed child's place, so row is not advanced.
            continue;
        }
        // Recursing into a level 2 node removes all its children, since they are level 3.
        prune(model, child, rowExists, removed);
        ++row;
    }
}

} // namespace

TreeStartupResult loadTreeAtStartup(DeviceTreeModel &model, const QString &treeListPath, const DeviceRowExists &rowExists)
{
    TreeStartupResult result;
    const TreeListReadResult read = TreeListFile::read(treeListPath, model);
    result.fileFound = read.fileFound;
    result.readFailed = !read.ok;
    result.formatErrors = read.errors;

    if (!read.ok || model.isEmpty()) {
        model.buildDefault();
        result.usedDefault = true;
        return result;
    }

    prune(model, model.root(), rowExists, result.removedNodes);
    result.saved = TreeListFile::write(treeListPath, model, &result.saveError);
    return result;
}
