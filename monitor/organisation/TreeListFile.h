#pragma once

#include <QString>
#include <QStringList>

class DeviceTreeModel;

// What reading "TreeList.txt" found.
struct TreeListReadResult {
    bool fileFound = false;
    bool ok = true;      // false when the file exists but cannot be read
    int nodes = 0;       // nodes added to the tree
    QStringList errors;  // one text per malformed line, for the system log
};

// "TreeList.txt": the device tree, one line per node in pre-order, the node's level
// as that many TABs before its text, CR LF. An empty tree is an empty file.
//
// Reading counts leading TABs or spaces as the level. The first line is a top-level
// node whatever its level; a line at the level of the one before is its sibling,
// one level deeper its child, shallower the next sibling of the ancestor at its
// level. An empty line is a top-level node with an empty text. A line more than
// one level deeper than the one before is reported in the result and read as one
// level deeper, a child of the line before, and the lines after it are read
// relative to it, so a hand-edited file still gives a usable tree.
class TreeListFile {
public:
    // Replaces the model's tree with the file's.
    static TreeListReadResult read(const QString &path, DeviceTreeModel &model);
    static TreeListReadResult parse(const QString &text, DeviceTreeModel &model);

    // Writes the whole tree atomically; false when the file cannot be written.
    static bool write(const QString &path, const DeviceTreeModel &model, QString *error = nullptr);
    // A node text never breaks its line: CR and LF in it are written as spaces.
    static QString format(const DeviceTreeModel &model);
};
