/*
 * Tests reading and writing the tree file, in which each line is one node and its leading tabs or
 * spaces give its depth. It also tests the start-up load that builds the tree from that file.
 * parse fills a DeviceTreeModel and reports the node count and any format errors, while format and
 * write produce tab-indented CR LF text. loadTreeAtStartup puts in the default tree for a missing
 * or empty file. Otherwise it asks a callback whether each device node has a table row, drops the
 * nodes without one, and rewrites the file.
 */
#include "monitor/organisation/DeviceTreeModel.h"
#include "monitor/organisation/TreeListFile.h"
#include "monitor/organisation/TreeStartupLoad.h"
#include "tests/support/TempDir.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace {
// Each node as level dashes and text, in pre-order.
QStringList outline(const DeviceTreeModel &model)
{
    // A level-0 node gets no dash, so a group, sub group and device read as G, -S, --D.
    QStringList all;
    for (const TreeNode *node : model.preOrder())
        all << QString(node->level(), '-') + node->text();
    return all;
}

const QByteArray exampleFile = "Default\r\n\tDefault\r\n\t\tBoiler-3<0011223344AA>\r\nPlant A\r\n\tLine 1\r\n\t\tPress 1\r\n";
const QStringList exampleOutline = {"Default", "-Default", "--Boiler-3<0011223344AA>", "Plant A", "-Line 1", "--Press 1"};
} // namespace

TEST(TreeListFile, ReadTable)
{
    struct Case {
        const char *name;
        QString text;
        QStringList outline;
        int errors;
    };
    // Each leading tab or space counts as one level, and both can be mixed. The first line is
    // always top-level. A line more than one level below the previous one is read one level below
    // it and counts as one error. Later lines still place themselves by their written depth, so
    // they may end up below the over-deep line.
    const Case cases[] = {
        {"tabs", QString::fromLatin1(exampleFile), exampleOutline, 0},
        {"spaces count like tabs", "Default\n Default\n  Boiler-3<0011223344AA>\nPlant A\n Line 1\n  Press 1\n",
         exampleOutline, 0},
        {"mixed, no final line end", "Default\r\n Default\r\n\t Boiler-3<0011223344AA>\r\nPlant A\r\n\tLine 1\r\n\t\tPress 1",
         exampleOutline, 0},
        {"empty file", "", {}, 0},
        {"empty line is an empty top-level node", "A\r\n\r\n\tB\r\n", {"A", "", "-B"}, 0},
        {"first line is top-level whatever its level", "\t\tA\r\n\t\t\tB\r\n\t\tC\r\nD\r\n", {"A", "-B", "C", "D"}, 0},
        {"shallower line follows the ancestor at its level", "G\r\n\tS\r\n\t\tD1\r\n\tS2\r\n\t\tD2\r\nG2\r\n",
         {"G", "-S", "--D1", "-S2", "--D2", "G2"}, 0},
        {"two levels deeper is read as one level deeper", "G\r\n\t\tD\r\n\t\tE\r\n\tS\r\n",
         {"G", "-D", "--E", "-S"}, 1},
        {"lines after a too deep one keep their place below it", "G\r\n\t\t\tS\r\n\t\tD1\r\n\t\tD2\r\n\tS2\r\n",
         {"G", "-S", "--D1", "--D2", "-S2"}, 1},
        {"deeper still, then back up", "G\r\n\tS\r\n\t\t\t\tX\r\n\t\tY\r\nH\r\n", {"G", "-S", "--X", "--Y", "H"}, 1},
        {"text keeps inner and trailing blanks", "G \r\n\tSub  group \t\r\n", {"G ", "-Sub  group \t"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceTreeModel model;
        // QAbstractItemModelTester checks the model's signals and indexes while parse fills it,
        // and Fatal mode stops at the first violation.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        const TreeListReadResult result = TreeListFile::parse(c.text, model);
        EXPECT_EQ(outline(model), c.outline);
        // The node count must equal the outline size, so every line makes a node, an empty line
        // included.
        EXPECT_EQ(result.nodes, c.outline.size());
        EXPECT_EQ(result.errors.size(), c.errors);
    }
}

TEST(TreeListFile, MalformedLineIsReportedWithItsLineNumber)
{
    DeviceTreeModel model;
    const TreeListReadResult result = TreeListFile::parse("G\r\n\tS\r\n\t\t\t\tX\r\n", model);
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.at(0).contains("line 3")) << result.errors.at(0).toStdString();
}

TEST(TreeListFile, WriteUsesTabsAndCrLfAndRoundTrips)
{
    TempDir dir;
    const QString path = dir.file("Cfg/TreeList.txt");
    DeviceTreeModel model;
    // Space indents are read and then written back as tabs, with CR LF after every line, the last
    // included.
    TreeListFile::parse("Default\n Default\n  Boiler-3<0011223344AA>\nPlant A\n Line 1\n  Press 1\n", model);
    ASSERT_TRUE(TreeListFile::write(path, model));
    EXPECT_EQ(dir.read("Cfg/TreeList.txt"), exampleFile) << "spaces in, TABs out";

    DeviceTreeModel again;
    const TreeListReadResult result = TreeListFile::read(path, again);
    EXPECT_TRUE(result.fileFound);
    EXPECT_EQ(outline(again), exampleOutline);

    DeviceTreeModel empty;
    // An empty model writes an empty file and still reports success.
    ASSERT_TRUE(TreeListFile::write(path, empty));
    EXPECT_EQ(dir.read("Cfg/TreeList.txt"), "");
}

TEST(TreeListFile, UnicodeAndLineBreaksInTexts)
{
    DeviceTreeModel model;
    TreeNode *g = model.addGroup(QString::fromUtf8("공장"));
    TreeNode *s = model.addChild(g, "S");
    // A line break inside a node text is written as a space ("two\nlines" becomes "two lines"), so
    // the three nodes survive the round trip.
    model.addChild(s, "two\nlines<0011223344AA>");
    const QString text = TreeListFile::format(model);
    EXPECT_EQ(text, QString::fromUtf8("공장\r\n\tS\r\n\t\ttwo lines<0011223344AA>\r\n"));
    DeviceTreeModel back;
    TreeListFile::parse(text, back);
    EXPECT_EQ(back.preOrder().size(), 3);
}

TEST(TreeStartupLoad, MissingOrEmptyFileGivesTheDefaultTreeUnsaved)
{
    // A missing file and an empty one behave alike: the stale group is replaced by Default/Default
    // and nothing is written. An existing empty file is left as it is.
    for (bool createEmpty : {false, true}) {
        SCOPED_TRACE(createEmpty);
        TempDir dir;
        if (createEmpty)
            dir.write("TreeList.txt", "");
        DeviceTreeModel model;
        model.addGroup("stale");
        const TreeStartupResult result =
            loadTreeAtStartup(model, dir.file("TreeList.txt"), [](auto &, auto &, auto &) { return true; });
        EXPECT_TRUE(result.usedDefault);
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(outline(model), QStringList({"Default", "-Default"}));
        EXPECT_TRUE(model.lastDefaultSubGroup()->isExpanded());
        EXPECT_EQ(dir.exists("TreeList.txt"), createEmpty);
        if (createEmpty) {
            EXPECT_EQ(dir.read("TreeList.txt"), "");
        }
    }
}

TEST(TreeStartupLoad, DeviceNodesWithoutATableRowAreRemovedAndTheFileRewritten)
{
    TempDir dir;
    dir.write("TreeList.txt", "Default\r\n\tDefault\r\n\t\tBoiler-3<0011223344AA>\r\n\t\tGone<0011223344FF>\r\n"
                              "Plant A\r\n\tLine 1\r\n\t\tPress 1\r\n\t\t\tToo deep\r\n\tEmpty line\r\nEmpty group\r\n");
    // The callback answers from this set of group/sub group/label paths. Plant A/Default/Press 1
    // never matches, since no such node exists.
    const QSet<QString> rows = {"Default/Default/Boiler-3<0011223344AA>", "Plant A/Line 1/Press 1",
                                "Plant A/Default/Press 1"};
    QStringList asked;
    DeviceTreeModel model;
    const TreeStartupResult result = loadTreeAtStartup(
        model, dir.file("TreeList.txt"), [&](const QString &g, const QString &s, const QString &d) {
            asked << g + "/" + s + "/" + d;
            return rows.contains(g + "/" + s + "/" + d);
        });
    EXPECT_FALSE(result.usedDefault);
    EXPECT_TRUE(result.saved);
    // Gone has no row and Too deep sits below device level, so both are removed and listed in file
    // order. Only level-2 nodes are asked about.
    EXPECT_EQ(result.removedNodes, QStringList({"Gone<0011223344FF>", "Too deep"}));
    EXPECT_EQ(asked, QStringList({"Default/Default/Boiler-3<0011223344AA>", "Default/Default/Gone<0011223344FF>",
                                  "Plant A/Line 1/Press 1"}));
    EXPECT_EQ(outline(model), QStringList({"Default", "-Default", "--Boiler-3<0011223344AA>", "Plant A", "-Line 1",
                                           "--Press 1", "-Empty line", "Empty group"}));
    EXPECT_EQ(dir.read("TreeList.txt"), "Default\r\n\tDefault\r\n\t\tBoiler-3<0011223344AA>\r\nPlant A\r\n\tLine 1\r\n"
                                        "\t\tPress 1\r\n\tEmpty line\r\nEmpty group\r\n");

    // A group or sub group is expanded only where a device remains below it.
    EXPECT_TRUE(model.findGroup("Plant A")->isExpanded());
    EXPECT_TRUE(model.findChild(model.findGroup("Plant A"), "Line 1")->isExpanded());
    EXPECT_FALSE(model.findChild(model.findGroup("Plant A"), "Empty line")->isExpanded());
    EXPECT_FALSE(model.findGroup("Empty group")->isExpanded());
    for (const TreeNode *node : model.preOrder()) {
        if (node->isDevice()) {
            // Every kept device node starts with the failed image until the device is heard from.
            EXPECT_EQ(node->imageIndex(), DeviceTreeModel::FailedImage);
        }
    }
}

TEST(TreeStartupLoad, MalformedFileStillLoadsAndReportsTheLine)
{
    TempDir dir;
    // D is written two levels below G. It is kept at sub group level and counted as one format
    // error, and the file is rewritten with a single tab. The callback is never asked, since no
    // device-level node remains.
    dir.write("TreeList.txt", "G\r\n\t\tD\r\n");
    DeviceTreeModel model;
    const TreeStartupResult result =
        loadTreeAtStartup(model, dir.file("TreeList.txt"), [](auto &, auto &, auto &) { return false; });
    EXPECT_EQ(result.formatErrors.size(), 1);
    EXPECT_EQ(outline(model), QStringList({"G", "-D"})) << "D sits at sub group level, so it is kept";
    EXPECT_EQ(dir.read("TreeList.txt"), "G\r\n\tD\r\n");
}
