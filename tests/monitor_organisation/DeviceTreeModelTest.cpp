/*
 * Exercises the device tree as a Qt item model, with groups at level 0, sub groups at level 1 and
 * devices at level 2. Each node carries a text, an image index and an expanded flag, which views
 * read through roles. Edits made through the model's methods emit the matching model signals, and
 * the attached tester checks the model's consistency after every change. Lookups compare whole
 * texts in pre-order, and lookups by MAC consider only a device label's trailing bracketed text.
 */
#include "monitor/organisation/DeviceTreeModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
class DeviceTreeModelTest : public ::testing::Test {
protected:
    DeviceTreeModel model;
    // In Fatal mode, any inconsistency the tester finds during a change stops the test at once.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Default/Default with one device, Plant A/Line 1 with two.
    void buildSample()
    {
        model.buildDefault();
        model.addChild(model.lastDefaultSubGroup(), "Boiler-3<0011223344AA>", DeviceTreeModel::UpImage);
        TreeNode *plant = model.addGroup("Plant A");
        TreeNode *line = model.addChild(plant, "Line 1");
        model.addChild(line, "Press 2<0011223344CC>");
        model.addChild(line, "Press 1<0011223344BB>");
    }
    QStringList texts() const
    {
        QStringList all;
        // Prefixes each text with one dash per level, e.g. "--Press 1" for a device, so one list
        // shows both order and depth.
        for (const TreeNode *node : model.preOrder())
            all << QString(node->level(), '-') + node->text();
        return all;
    }
};
} // namespace

TEST_F(DeviceTreeModelTest, NodesShowTextImageAndLevelThroughTheModel)
{
    buildSample();
    EXPECT_EQ(model.rowCount(), 2);
    const QModelIndex defaultGroup = model.index(0, 0);
    const QModelIndex defaultSub = model.index(0, 0, defaultGroup);
    const QModelIndex boiler = model.index(0, 0, defaultSub);
    EXPECT_EQ(model.data(boiler).toString(), "Boiler-3<0011223344AA>");
    // Image indexes are 0 for a group, 1 for a sub group and 4 for a device added with UpImage.
    EXPECT_EQ(model.data(defaultGroup, DeviceTreeModel::ImageIndexRole).toInt(), 0);
    EXPECT_EQ(model.data(defaultSub, DeviceTreeModel::ImageIndexRole).toInt(), 1);
    EXPECT_EQ(model.data(boiler, DeviceTreeModel::ImageIndexRole).toInt(), 4);
    EXPECT_EQ(model.data(boiler, DeviceTreeModel::LevelRole).toInt(), 2);
    EXPECT_TRUE(model.data(defaultSub, DeviceTreeModel::ExpandedRole).toBool());
    EXPECT_EQ(model.parent(boiler), defaultSub);
    EXPECT_EQ(model.nodeFromIndex(boiler)->text(), "Boiler-3<0011223344AA>");
    EXPECT_EQ(model.indexFromNode(model.nodeFromIndex(boiler)), boiler);
}

TEST_F(DeviceTreeModelTest, EditsTellTheViews)
{
    buildSample();
    TreeNode *press1 = model.findDevice("Plant A", "Line 1", "Press 1<0011223344BB>");
    ASSERT_TRUE(press1);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.rename(press1, "Press One");
    model.setImageIndex(press1, DeviceTreeModel::UpImage);
    model.setImageIndex(press1, DeviceTreeModel::UpImage); // no change, no signal
    // Two signals, from the rename and the first image change. Setting the same image again is
    // silent.
    EXPECT_EQ(changed.count(), 2);

    QSignalSpy expanded(&model, &DeviceTreeModel::expandedChanged);
    model.setExpanded(press1->parent(), true);
    ASSERT_EQ(expanded.count(), 1);
    // A view expanding everything calls back from inside its layout: a dataChanged
    // then would have it re-measure and free the item list it is walking.
    EXPECT_EQ(changed.count(), 2) << "expansion is told by expandedChanged alone";
    EXPECT_EQ(expanded.at(0).at(0).value<QModelIndex>(), model.indexFromNode(press1->parent()));

    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    // Press 1 goes after Boiler-3 and becomes row 1, with one rowsMoved. Repeating the move
    // returns true but emits nothing.
    EXPECT_TRUE(model.moveToLastChild(press1, model.lastDefaultSubGroup()));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(press1->parent(), model.lastDefaultSubGroup());
    EXPECT_EQ(press1->row(), 1);
    EXPECT_TRUE(model.moveToLastChild(press1, model.lastDefaultSubGroup())) << "already last: nothing to do";
    EXPECT_EQ(moved.count(), 1);
    TreeNode *plant = model.findGroup("Plant A");
    // Moving a group into one of its own children is refused with false.
    EXPECT_FALSE(model.moveToLastChild(plant, plant->child(0))) << "never into itself";
    // A null target means the top level: the Default group moves after Plant A, to row 1.
    EXPECT_TRUE(model.moveToLastChild(model.findGroup("Default"), nullptr));
    EXPECT_EQ(model.root()->child(1)->text(), "Default");

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Plant A's whole subtree goes with one rowsRemoved.
    model.remove(plant);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(texts(), QStringList({"Default", "-Default", "--Boiler-3<0011223344AA>", "--Press One"}));

    model.setAllDeviceImages(DeviceTreeModel::NewDeviceImage);
    for (const TreeNode *node : model.preOrder())
        EXPECT_EQ(node->imageIndex(), node->level() < 2 ? node->level() : 3);

    model.clear();
    EXPECT_TRUE(model.isEmpty());
}

TEST_F(DeviceTreeModelTest, SortAllSortsEveryLevelAndKeepsPersistentIndexes)
{
    TreeNode *b = model.addGroup("b");
    TreeNode *a = model.addGroup("a");
    TreeNode *sub2 = model.addChild(a, "sub 2");
    model.addChild(a, "Sub 1");
    model.addChild(sub2, "z<1>");
    model.addChild(sub2, "y<2>");
    model.addChild(b, "only");
    const QPersistentModelIndex watched(model.indexFromNode(sub2));
    // The persistent index still points at "sub 2", which ends at row 1 after "Sub 1".
    model.sortAll();
    // Every level is sorted, children with their parents.
    EXPECT_EQ(texts(), QStringList({"a", "-Sub 1", "-sub 2", "--y<2>", "--z<1>", "b", "-only"}));
    EXPECT_EQ(model.nodeFromIndex(watched), sub2);
    EXPECT_EQ(watched.row(), 1);
}

TEST_F(DeviceTreeModelTest, LookupsCompareWholeTextsExactlyInPreOrder)
{
    buildSample();
    TreeNode *second = model.addGroup("Plant A"); // a second group of the same name
    TreeNode *secondLine = model.addChild(second, "Line 1");
    model.addChild(secondLine, "Press 1<0011223344BB>");

    TreeNode *first = model.findDevice("Plant A", "Line 1", "Press 1<0011223344BB>");
    ASSERT_TRUE(first);
    // With two groups named Plant A, the first one in pre-order wins. That is the original at row
    // 1, after Default.
    EXPECT_EQ(first->parent()->parent()->row(), 1) << "the first in pre-order";
    // Texts must match whole and with the same case, and each argument must name its own level.
    EXPECT_FALSE(model.findDevice("plant a", "Line 1", "Press 1<0011223344BB>"));
    EXPECT_FALSE(model.findDevice("Plant A", "Line 1", "Press 1"));
    EXPECT_FALSE(model.findDevice("Plant A", "Press 1<0011223344BB>", "Line 1"));

    // A MAC matches only as the whole bracketed text at the end of a device label. Partial MACs,
    // sub group names and MACs inside a name find nothing.
    EXPECT_EQ(model.findDeviceLabelledWith("0011223344CC")->text(), "Press 2<0011223344CC>");
    EXPECT_FALSE(model.findDeviceLabelledWith("0011223344DD"));
    EXPECT_FALSE(model.findDeviceLabelledWith("")) << "an empty text is no MAC";
    EXPECT_FALSE(model.findDeviceLabelledWith("Line")) << "only device nodes count";
    EXPECT_FALSE(model.findDeviceLabelledWith("0011223344")) << "part of a MAC text is none";
    model.addChild(secondLine, "copy of 0011223344EE<0011223344FF>");
    EXPECT_FALSE(model.findDeviceLabelledWith("0011223344EE")) << "a MAC text inside the name is not the label's";

    // The last sub group named Default in pre-order is returned, even under another group.
    EXPECT_EQ(model.lastDefaultSubGroup(), model.findGroup("Default")->child(0));
    TreeNode *otherDefault = model.addChild(second, "Default");
    EXPECT_EQ(model.lastDefaultSubGroup(), otherDefault);
}

// refreshDefaultLabel relabels and returns the device whose label ends in the given MAC, but only
// under a sub group named Default. Otherwise it returns null.
TEST_F(DeviceTreeModelTest, RefreshDefaultLabelOnlyUnderASubGroupNamedDefault)
{
    buildSample();
    TreeNode *boiler = model.refreshDefaultLabel("Boiler-4", "0011223344AA");
    ASSERT_TRUE(boiler);
    EXPECT_EQ(boiler->text(), "Boiler-4<0011223344AA>");
    EXPECT_FALSE(model.refreshDefaultLabel("Renamed", "0011223344BB")) << "a device in another sub group keeps its label";
    EXPECT_EQ(model.findDeviceLabelledWith("0011223344BB")->text(), "Press 1<0011223344BB>");
    EXPECT_FALSE(model.refreshDefaultLabel("X", "0011223344EE"));
    model.addChild(model.findGroup("Default")->child(0), "spare for 0011223344EE<0011223344FF>");
    EXPECT_FALSE(model.refreshDefaultLabel("X", "0011223344EE")) << "another device's name holding the MAC text";

    // "Default" is recognised by name only, also inside another group.
    TreeNode *plantDefault = model.addChild(model.findGroup("Plant A"), "Default");
    model.addChild(plantDefault, "Old<0011223344EE>");
    EXPECT_EQ(model.refreshDefaultLabel("New", "0011223344EE")->text(), "New<0011223344EE>");
    // An empty name still gives the bracketed MAC as the label.
    EXPECT_EQ(DeviceTreeModel::defaultLabel("", "0011223344AA"), "<0011223344AA>");
}

TEST_F(DeviceTreeModelTest, BuildDefaultReplacesTheTree)
{
    buildSample();
    // Rebuilding discards the sample and leaves just Default/Default, both expanded.
    model.buildDefault();
    EXPECT_EQ(texts(), QStringList({"Default", "-Default"}));
    EXPECT_TRUE(model.findGroup("Default")->isExpanded());
    EXPECT_TRUE(model.lastDefaultSubGroup()->isExpanded());
}
