/*
 * Reads and writes the device tree as indented text. read handles the file itself, parse rebuilds
 * the model line by line from a chain of open nodes, and format writes the model back in pre-order
 * with one TAB per level.
 */
#include "monitor/organisation/TreeListFile.h"

#include "common/TextFile.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QFile>
#include <QList>

namespace {


struct OpenNode {
    int level; // the level as written in the file
    TreeNode *node;
};

} // namespace

TreeListReadResult TreeListFile::read(const QString &path, DeviceTreeModel &model)
{
    TreeListReadResult result;
    // A missing file is not an error: the model is emptied and the result has fileFound false and
    // ok true.
    if (!QFile::exists(path)) {
        model.clear();
        return result;
    }
    QString text;
    if (!TextFile::read(path, text)) {
        model.clear();
        result.fileFound = true;
        result.ok = false;
        return result;
    }
    result = parse(text, model);
    result.fileFound = true;
    return result;
}

TreeListReadResult TreeListFile::parse(const QString &text, DeviceTreeModel &model)
{
    TreeListReadResult result;
    model.clear();

    // The chain from the top-level node down to the line before, with the levels
    // they were written at.
    QList<OpenNode> open;
    int previousLevel = -1;
    const QStringList lines = TextFile::splitLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        int level = 0;
        // Each leading TAB or space counts as one level, so a TAB and a space indent alike.
        while (level < line.size() && (line.at(level) == QLatin1Char('\t') || line.at(level) == QLatin1Char(' ')))
            ++level;
        const QString nodeText = line.mid(level);

        // Example: after a line at level 1, a line with three TABs has level 3; the message
        // reports 2 levels deeper and the line becomes level 2, a child of the line before.
        if (!open.isEmpty() && level > previousLevel + 1) {
            result.errors.append(QStringLiteral("TreeList.txt line %1 is %2 levels deeper than the line before it; "
                                                "it is read as one level deeper.")
                                     .arg(i + 1)
                                     .arg(level - previousLevel));
            // Read as one level deeper, so the lines after it keep their places
            // below it (device lines stay devices).
            level = previousLevel + 1;
        }

        // Closes every open node deeper than this line, so the last entry is either a sibling at
        // the same level or the parent one level up; an empty chain makes the line a top-level
        // node.
        while (!open.isEmpty() && open.last().level > level)
            open.removeLast();
        TreeNode *parent = nullptr;
        if (!open.isEmpty()) {
            if (open.last().level == level) {
                parent = open.last().node->parent();
                open.removeLast();
            } else {
                parent = open.last().node;
            }
        }
        TreeNode *node = model.addChild(parent, nodeText);
        open.append({level, node});
        previousLevel = level;
        ++result.nodes;
    }
    return result;
}

bool TreeListFile::write(const QString &path, const DeviceTreeModel &model, QString *error)
{
    return TextFile::writeAtomic(path, format(model), error);
}

QString TreeListFile::format(const DeviceTreeModel &model)
{
    QString text;
    for (const TreeNode *node : model.preOrder()) {
        QString nodeText = node->text();
        nodeText.replace(QLatin1Char('\r'), QLatin1Char(' '));
        nodeText.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text += QString(node->level(), QLatin1Char('\t'));
        text += nodeText;
        text += QLatin1String("\r\n");
    }
    return text;
}
