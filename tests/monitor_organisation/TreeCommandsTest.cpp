/*
 * Tests the tree's menu, add, rename, delete, drag and double-click commands on an engine started
 * in a scratch folder. The server open is cancelled, so the server is never opened. SetUp fills
 * the device table, the tree, the detail file and socket record 1, so each command can be checked
 * across all four at once. The ScriptedPrompter answers input and confirm boxes in queue order and
 * records every box text by kind. Most tests also check whether the tree update, which opening a
 * popup stops, is running again afterwards: a refused Add Group or Add Sub Group leaves it
 * stopped, while a cancel or a refused name restarts it.
 */
#include "monitor/organisation/TreeCommands.h"

#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tests/support/TestEngine.h"
#include "monitor/organisation/TreeNode.h"
#include "tests/support/TempDir.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <gtest/gtest.h>

#include <array>

namespace {
// An engine on a scratch folder (server never opened) holding:
//   Default/Default: Boiler-3<0011223344AA>
//   Plant A/Line 1:  Press 1 (MAC 0011223344BB, name "P1")
//   Plant A/Empty
//   Plant B/Line 1
class TreeCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_unique<TestEngine>(MonitorPaths::fromRoot(dir.path()), clock, sound, prompter);
        engine->startUp();
        // Start-up leaves a server open pending; cancelling it here means no server is opened for
        // these tests.
        engine->cancelServerOpen();
        DeviceTreeModel &tree = engine->tree();
        // Row 0's display name is the name<MAC> label used inside Default. Row 1's label, Press 1,
        // differs from its table name P1, and the Move tests depend on that difference.
        addDevice(0, "Default", "Default", "0011223344AA", "Boiler-3", "Boiler-3<0011223344AA>");
        addDevice(1, "Plant A", "Line 1", "0011223344BB", "P1", "Press 1");
        tree.addChild(tree.findGroup("Plant A"), "Empty");
        tree.addChild(tree.addGroup("Plant B"), "Line 1");
        // Both devices get an ALIVE entry, so the delete tests can tell whether a detail section
        // was removed or kept.
        engine->state().detail.write("0011223344AA", "ALIVE", "NO");
        engine->state().detail.write("0011223344BB", "ALIVE", "NO");
        // Socket record 1 is tied to the Press 1 device, so deleting that device must clear the
        // record.
        engine->state().sockets.at(1).Mac = "0011223344BB";
        engine->state().sockets.at(1).Group = "Plant A";
        commands = std::make_unique<TreeCommands>(*engine);
    }

    // Writes one device-table row and adds the matching group, sub group and device node to the
    // tree, reusing a group or sub group that already exists. The node text is the label, not the
    // name.
    void addDevice(int row, const QString &group, const QString &subGroup, const QString &mac, const QString &name,
                   const QString &label)
    {
        DeviceTable &t = engine->state().deviceTable;
        t.setCell(row, DeviceTable::Group, group);
        t.setCell(row, DeviceTable::SubGroup, subGroup);
        t.setCell(row, DeviceTable::Mac, mac);
        t.setCell(row, DeviceTable::Name, name);
        t.setCell(row, DeviceTable::DisplayName, label);
        DeviceTreeModel &tree = engine->tree();
        TreeNode *g = tree.findGroup(group) ? tree.findGroup(group) : tree.addGroup(group);
        TreeNode *s = tree.findChild(g, subGroup) ? tree.findChild(g, subGroup) : tree.addChild(g, subGroup);
        tree.addChild(s, label);
    }

    // Walks down by text from group to sub group to label. An empty sub group or label stops the
    // walk at that level, and a miss at any level returns null.
    TreeNode *node(const QString &group, const QString &subGroup = {}, const QString &label = {})
    {
        TreeNode *n = engine->tree().findGroup(group);
        if (n && !subGroup.isEmpty())
            n = engine->tree().findChild(n, subGroup);
        if (n && !label.isEmpty())
            n = engine->tree().findChild(n, label);
        return n;
    }
    QString treeFile() const { return QString::fromUtf8(dir.read("Cfg/TreeList.txt")); }
    QString deviceList() const { return QString::fromUtf8(dir.read("Cfg/DeviceList.txt")); }
    QString cell(int row, int column) const { return engine->deviceTable().cell(row, column); }

    TempDir dir;
    FakeClock clock;
    RecordingSoundPlayer sound;
    ScriptedPrompter prompter;
    std::unique_ptr<TestEngine> engine;
    std::unique_ptr<TreeCommands> commands;
    int openWindows = 0;
};
} // namespace

TEST(TreeCommandsMenu, EnablingFollowsTheSelectedNode)
{
    using N = TreeCommandsMenu::Node;
    struct Case {
        const char *name;
        TreeCommandsMenu menu;
        // show, addSub, delDevice, delDevices, delGroup, delSub, rename
        std::array<bool, 7> on;
    };
    // Default groups and sub groups can't be deleted or renamed. A sub group named Default offers
    // its device list even when empty, other sub groups only when they hold devices. Delete
    // Devices is offered for every sub group, and a device in Default can be deleted but not
    // renamed.
    const Case cases[] = {
        {"none", TreeCommandsMenu::forNode(N::None), {0, 0, 0, 0, 0, 0, 0}},
        {"Default group", TreeCommandsMenu::forNode(N::Group, "Default"), {0, 0, 0, 0, 0, 0, 0}},
        {"other group", TreeCommandsMenu::forNode(N::Group, "Plant"), {0, 1, 0, 0, 1, 0, 1}},
        {"Default sub group", TreeCommandsMenu::forNode(N::SubGroup, "Default", "Plant", false), {1, 0, 0, 1, 0, 0, 0}},
        {"sub group with devices", TreeCommandsMenu::forNode(N::SubGroup, "L1", "Plant", true), {1, 0, 0, 1, 0, 1, 1}},
        {"empty sub group", TreeCommandsMenu::forNode(N::SubGroup, "L1", "Plant", false), {0, 0, 0, 1, 0, 1, 1}},
        {"device in Default", TreeCommandsMenu::forNode(N::Device, "a<0011>", "Default"), {0, 0, 1, 0, 0, 0, 0}},
        {"device elsewhere", TreeCommandsMenu::forNode(N::Device, "Press", "L1"), {0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        const TreeCommandsMenu &m = c.menu;
        // The flags are gathered in the same order as Case::on, so one comparison covers all seven
        // and the failure names the case.
        const std::array<bool, 7> got = {m.showDeviceList, m.addSubGroup, m.deleteDevice, m.deleteDevices,
                                         m.deleteGroup, m.deleteSubGroup, m.rename};
        EXPECT_EQ(got, c.on) << c.name;
        EXPECT_TRUE(m.addGroup) << c.name;
        EXPECT_TRUE(m.treeUpdateStart) << c.name;
    }
}

TEST_F(TreeCommandsTest, PopupStopsTheTreeUpdate)
{
    ASSERT_TRUE(engine->treeUpdateRunning());
    const TreeCommandsMenu m = commands->popupOpened(node("Plant A", "Line 1"));
    EXPECT_FALSE(engine->treeUpdateRunning());
    EXPECT_TRUE(m.showDeviceList);
    EXPECT_TRUE(m.deleteSubGroup);
}

TEST_F(TreeCommandsTest, AddGroupAndSubGroup)
{
    // The answers are used in turn: a new name, a name already taken, then a cancel (nullopt).
    prompter.inputAnswers << QString("Alpha") << QString("Plant A") << std::nullopt;
    commands->addGroup();
    // Alpha sorts before Default, so after the sort it is the first group.
    EXPECT_EQ(engine->tree().root()->child(0)->text(), "Alpha") << "the tree is sorted after adding";
    EXPECT_TRUE(engine->treeUpdateRunning());
    commands->addGroup();
    EXPECT_EQ(prompter.texts("warning"), QStringList({"Already group name exist."}));
    EXPECT_FALSE(engine->treeUpdateRunning()) << "a refused Add Group leaves the update stopped";
    commands->addGroup(); // cancelled
    EXPECT_TRUE(engine->treeUpdateRunning());

    prompter.clear();
    // First a sub group name already used under Plant A, then an empty name.
    prompter.inputAnswers << QString("Line 1") << QString("");
    commands->addSubGroup(node("Plant A"));
    EXPECT_EQ(prompter.texts("warning"), QStringList({"Already used group name"}));
    commands->addSubGroup(node("Plant A"));
    EXPECT_EQ(node("Plant A")->childCount(), 2) << "an empty name is refused";
}

TEST_F(TreeCommandsTest, AddSubGroupLooksAtEveryGroupOfThatName)
{
    // A rename may leave two groups of one name; a sub group name used under
    // either of them is taken for both.
    TreeNode *twin = engine->tree().addGroup("Plant A");
    prompter.inputAnswers << QString("Line 1");
    commands->addSubGroup(twin);
    EXPECT_EQ(prompter.texts("warning"), QStringList({"Already used group name"}));
    EXPECT_EQ(twin->childCount(), 0);
    EXPECT_FALSE(engine->treeUpdateRunning());
}

TEST_F(TreeCommandsTest, ShowDeviceListStartsTheTreeUpdateAgain)
{
    QStringList opened;
    commands->openDeviceList = [&](TreeNode *n) { opened << n->text(); };
    // Empty holds no device, so no list window opens for it, but the update restarts for both
    // nodes.
    for (TreeNode *n : {node("Plant A", "Line 1"), node("Plant A", "Empty")}) {
        commands->popupOpened(n);
        commands->showDeviceList(n);
        EXPECT_TRUE(engine->treeUpdateRunning()) << n->text().toStdString();
    }
    EXPECT_EQ(opened, QStringList({"Line 1"}));
}

TEST_F(TreeCommandsTest, RenameDeviceGroupAndSubGroup)
{
    // Four answers in turn: a new device label, the same label again, a new group name, and the
    // name of the existing Plant B.
    prompter.inputAnswers << QString("Press One") << QString("Press One") << QString("Works") << QString("Plant B");
    commands->rename(node("Plant A", "Line 1", "Press 1"));
    // A device rename reaches the display-name column, the tree node, the tree file and the device
    // list.
    EXPECT_EQ(cell(1, DeviceTable::DisplayName), "Press One");
    EXPECT_NE(node("Plant A", "Line 1", "Press One"), nullptr);
    EXPECT_TRUE(treeFile().contains("\t\tPress One\r\n"));
    EXPECT_TRUE(deviceList().contains("Press One"));

    // The unchanged name of a device that has a row is refused.
    commands->rename(node("Plant A", "Line 1", "Press One"));
    EXPECT_EQ(prompter.texts("warning"), QStringList({"already name exist"}));

    // A group rename is carried into the device table's group column, so row 1 now reads Works.
    commands->rename(node("Plant A"));
    EXPECT_EQ(cell(1, DeviceTable::Group), "Works");
    // Renaming to a group without devices succeeds: two groups of that name.
    commands->rename(node("Works"));
    EXPECT_EQ(cell(1, DeviceTable::Group), "Plant B");
    EXPECT_TRUE(engine->treeUpdateRunning());
}

TEST_F(TreeCommandsTest, OpenWindowsRefuseDeletionsAndRenames)
{
    // With one MDI child open, every delete and rename below is refused with a warning. The device
    // delete uses its own, differently worded text.
    engine->setMdiChildCount([] { return 1; });
    commands->deleteGroup(node("Plant A"));
    commands->deleteSubGroup(node("Plant A", "Line 1"));
    commands->deleteDevices(node("Plant A", "Line 1"));
    commands->rename(node("Plant A"));
    commands->deleteDevice(node("Plant A", "Line 1", "Press 1"));
    const QString open = "Device/statistics windows already opened. \rfirst, close all windows and then try again.";
    EXPECT_EQ(prompter.texts("warning"),
              QStringList({open, open, open, open,
                           "Device/statistics already windows opened. \rfirst, close all windows and then try again."}));
    // A device is renamed unless its own sub group's window is open.
    prompter.clear();
    commands->deviceListWindowOpen = [](const QString &caption) { return caption == "Plant A/Line 1"; };
    commands->rename(node("Plant A", "Line 1", "Press 1"));
    EXPECT_EQ(prompter.texts("warning"),
              QStringList({"Device windows opened. \rfirst, close all windows and then try again."}));
    EXPECT_EQ(cell(1, DeviceTable::Group), "Plant A");
}

TEST_F(TreeCommandsTest, DeleteDeviceFreesRowSocketAndDetail)
{
    // The first confirm is answered No and the second Yes.
    prompter.confirmAnswers << false << true;
    commands->deleteDevice(node("Plant A", "Line 1", "Press 1"));
    EXPECT_EQ(cell(1, DeviceTable::Mac), "0011223344BB") << "No keeps the device";
    commands->deleteDevice(node("Plant A", "Line 1", "Press 1"));
    EXPECT_EQ(prompter.texts("confirm").value(1), "Selected device <Press 1> delete ?");
    EXPECT_TRUE(cell(1, DeviceTable::Mac).isEmpty());
    // The Yes clears the table row, the socket record whose MAC matched, the ALIVE entry, the tree
    // node and both saved files.
    EXPECT_TRUE(engine->sockets().at(1).Mac.isEmpty());
    EXPECT_TRUE(engine->sockets().at(1).Group.isEmpty());
    EXPECT_TRUE(engine->detail().read("0011223344BB", "ALIVE").isEmpty());
    EXPECT_EQ(node("Plant A", "Line 1")->childCount(), 0);
    EXPECT_FALSE(treeFile().contains("Press 1"));
    EXPECT_FALSE(deviceList().contains("0011223344BB"));
}

TEST_F(TreeCommandsTest, DeletingFreesTheRecordOfTheRowEvenAfterAWipe)
{
    // Three missed alive requests wiped the record's MAC; group and sub group stay
    // in record 1 until the device's row is deleted.
    engine->state().sockets.at(1).SubGroup = "Line 1";
    // After the wipe the record's MAC is gone, so it can't be matched by MAC. Deleting the sub
    // group must still clear record 1 together with row 1.
    engine->state().sockets.wipe(1);
    ASSERT_EQ(engine->sockets().at(1).Group, "Plant A");
    prompter.confirmAnswers << true;
    commands->deleteSubGroup(node("Plant A", "Line 1"));
    EXPECT_TRUE(cell(1, DeviceTable::Mac).isEmpty());
    EXPECT_TRUE(engine->sockets().at(1).Group.isEmpty());
    EXPECT_TRUE(engine->sockets().at(1).SubGroup.isEmpty());
}

TEST_F(TreeCommandsTest, DeleteGroupKeepsDetailSectionsDeleteDevicesNeedsDevices)
{
    prompter.confirmAnswers << true << true;
    // Empty holds no device, so Delete Devices ends in a warning.
    commands->deleteDevices(node("Plant A", "Empty"));
    EXPECT_EQ(prompter.texts("warning"), QStringList({"device not found."}));
    commands->deleteGroup(node("Plant A"));
    EXPECT_EQ(prompter.texts("confirm").value(1), "Group <Plant A> delete ?");
    EXPECT_EQ(prompter.texts("information"), QStringList({"delete complete"}));
    EXPECT_EQ(node("Plant A"), nullptr);
    EXPECT_TRUE(cell(1, DeviceTable::Mac).isEmpty());
    // Deleting a group empties its rows but keeps their detail sections, unlike a single device
    // delete.
    EXPECT_EQ(engine->detail().read("0011223344BB", "ALIVE"), "NO");
    EXPECT_FALSE(treeFile().contains("Plant A"));
}

TEST_F(TreeCommandsTest, DeleteDevicesOfASubGroup)
{
    prompter.confirmAnswers << true;
    commands->deleteDevices(node("Default", "Default"));
    EXPECT_EQ(prompter.texts("confirm"), QStringList({"Sub group <Default> all devices delete ?"}));
    EXPECT_EQ(prompter.texts("information"), QStringList({"All devices delete complete"}));
    EXPECT_TRUE(cell(0, DeviceTable::Mac).isEmpty());
    EXPECT_EQ(node("Default", "Default")->childCount(), 0);
    // Only the devices go; the Default group and sub group stay in the file.
    EXPECT_TRUE(treeFile().startsWith("Default\r\n\tDefault\r\n"));
}

TEST_F(TreeCommandsTest, MoveDeviceLabelRules)
{
    // Out of Default: the name-and-MAC label stays.
    EXPECT_EQ(commands->moveDevice(node("Default", "Default", "Boiler-3<0011223344AA>"), node("Plant B", "Line 1")),
              TreeCommands::Move::Accepted);
    EXPECT_EQ(cell(0, DeviceTable::Group), "Plant B");
    EXPECT_EQ(cell(0, DeviceTable::SubGroup), "Line 1");
    EXPECT_TRUE(treeFile().contains("Plant B\r\n\tLine 1\r\n\t\tBoiler-3<0011223344AA>\r\n"));

    // Into Default: the label is rebuilt from the table's name and MAC.
    EXPECT_EQ(commands->moveDevice(node("Plant A", "Line 1", "Press 1"), node("Default", "Default")),
              TreeCommands::Move::Accepted);
    // Worked example: table name P1 and MAC 0011223344BB give P1<0011223344BB>, which replaces
    // Press 1.
    EXPECT_EQ(cell(1, DeviceTable::DisplayName), "P1<0011223344BB>");
    EXPECT_NE(node("Default", "Default", "P1<0011223344BB>"), nullptr);
    EXPECT_TRUE(deviceList().contains("P1<0011223344BB>"));
}

TEST_F(TreeCommandsTest, MoveDeviceRefusedWhenTheLabelIsTaken)
{
    // A node with the same label already in the target sub group makes the move refuse with a
    // warning, and the row stays put.
    engine->tree().addChild(node("Plant B", "Line 1"), "Press 1");
    EXPECT_EQ(commands->moveDevice(node("Plant A", "Line 1", "Press 1"), node("Plant B", "Line 1")),
              TreeCommands::Move::Refused);
    EXPECT_EQ(prompter.texts("warning"), QStringList({"Already device name exist"}));
    EXPECT_EQ(cell(1, DeviceTable::Group), "Plant A");
}

TEST_F(TreeCommandsTest, MoveSubGroupRules)
{
    using M = TreeCommands::Move;
    // A move into the sub group's own group, or into a group that already holds that name, is
    // refused silently, so prompter.shown stays empty.
    EXPECT_EQ(commands->moveSubGroup(node("Plant A", "Line 1"), node("Plant A")), M::Refused);
    EXPECT_EQ(commands->moveSubGroup(node("Plant A", "Line 1"), node("Plant B")), M::Refused)
        << "Plant B already has a Line 1";
    EXPECT_TRUE(prompter.shown.isEmpty());
    // Sub groups can't move out of Default or into it; each such attempt warns Can not move.
    EXPECT_EQ(commands->moveSubGroup(node("Default", "Default"), node("Plant B")), M::Refused);
    EXPECT_EQ(commands->moveSubGroup(node("Plant A", "Empty"), node("Default")), M::Refused);
    EXPECT_EQ(prompter.texts("warning"), QStringList({"Can not move", "Can not move"}));

    EXPECT_EQ(commands->moveSubGroup(node("Plant B", "Line 1"), node("Default")), M::Refused);
    engine->tree().remove(node("Plant B", "Line 1"));
    EXPECT_EQ(commands->moveSubGroup(node("Plant A", "Line 1"), node("Plant B")), M::Accepted);
    EXPECT_EQ(cell(1, DeviceTable::Group), "Plant B");
    EXPECT_NE(node("Plant B", "Line 1", "Press 1"), nullptr);
    EXPECT_TRUE(node("Plant B", "Line 1")->isExpanded());
}

TEST_F(TreeCommandsTest, DropDispatchesAndAlwaysRestartsTheUpdate)
{
    // dragOver stops the update; a drop with no target still restarts it.
    commands->dragOver();
    EXPECT_FALSE(engine->treeUpdateRunning());
    commands->drop(node("Plant A", "Line 1", "Press 1"), nullptr);
    EXPECT_TRUE(engine->treeUpdateRunning());
    // A device dropped on its own sub group goes to its end and the tree is saved.
    engine->tree().addChild(node("Plant A", "Line 1"), "Zeta");
    commands->drop(node("Plant A", "Line 1", "Press 1"), node("Plant A", "Line 1"));
    // Press 1 was child 0 and Zeta child 1, so after the drop Press 1 is child 1.
    EXPECT_EQ(node("Plant A", "Line 1")->child(1)->text(), "Press 1");
    EXPECT_TRUE(treeFile().contains("\t\tZeta\r\n\t\tPress 1\r\n"));
    // A group dropped anywhere does nothing.
    commands->drop(node("Plant B"), node("Plant A"));
    EXPECT_NE(node("Plant B"), nullptr);
}

TEST_F(TreeCommandsTest, DoubleClickOpensWindowsOnlyWithTheFlag)
{
    QStringList opened;
    commands->openDeviceList = [&](TreeNode *n) { opened << "list:" + n->text(); };
    commands->openStatistics = [&](TreeNode *n) { opened << "stats:" + n->text(); };
    // With the flag false nothing opens. Empty opens no list, and a device opens its statistics
    // window instead of a list.
    commands->doubleClick(node("Plant A", "Line 1"), false);
    commands->doubleClick(node("Plant A", "Line 1"), true);
    commands->doubleClick(node("Plant A", "Empty"), true);
    commands->doubleClick(node("Plant A", "Line 1", "Press 1"), true);
    EXPECT_EQ(opened, QStringList({"list:Line 1", "stats:Press 1"}));
    EXPECT_TRUE(engine->treeUpdateRunning());
    // Double-clicking leaves both the tree update and the alive sweep running.
    EXPECT_TRUE(engine->aliveSweepRunning());
}

TEST_F(TreeCommandsTest, NamesAreTrimmedAndACommaIsRefusedSoTheFilesReadBackTheSame)
{
    prompter.inputAnswers << QString("  Plant C\t") << QString("East, West") << QString(" Line\t9 ");
    commands->addGroup();
    ASSERT_NE(node("Plant C"), nullptr);
    commands->addGroup();
    EXPECT_EQ(prompter.texts("warning"), QStringList({"A name cannot contain a comma (,)."}));
    EXPECT_EQ(node("East, West"), nullptr);
    EXPECT_TRUE(engine->treeUpdateRunning()) << "a refused name counts as cancelled";
    commands->rename(node("Plant A", "Line 1", "Press 1"));
    EXPECT_EQ(cell(1, DeviceTable::DisplayName), "Line 9");
    EXPECT_TRUE(treeFile().contains("\t\tLine 9\r\n"));
}

// A blank name would be trimmed to nothing, and a group or sub group without a
// name loses its devices at the next start: it is refused like a comma.
TEST_F(TreeCommandsTest, AnEmptyNameIsRefusedForGroupsSubGroupsAndDevices)
{
    // Five blank answers in turn: for Add Group, Add Sub Group, and the renames of the group, the
    // sub group and the device.
    prompter.inputAnswers << QString("") << QString("  \t ") << QString(" ") << QString("") << QString("");
    const int groups = engine->tree().root()->childCount();
    commands->addGroup();
    commands->addSubGroup(node("Plant A"));
    commands->rename(node("Plant A"));
    commands->rename(node("Plant A", "Line 1"));
    commands->rename(node("Plant A", "Line 1", "Press 1"));
    EXPECT_EQ(prompter.texts("warning"), QStringList(5, "A name cannot be empty."));
    EXPECT_EQ(engine->tree().root()->childCount(), groups);
    EXPECT_EQ(node("Plant A")->childCount(), 2);
    EXPECT_NE(node("Plant A", "Line 1", "Press 1"), nullptr);
    EXPECT_EQ(cell(1, DeviceTable::Group), "Plant A");
    EXPECT_EQ(cell(1, DeviceTable::SubGroup), "Line 1");
    EXPECT_EQ(cell(1, DeviceTable::DisplayName), "Press 1");
    EXPECT_TRUE(engine->treeUpdateRunning()) << "a refused name counts as cancelled";
}

TEST_F(TreeCommandsTest, ADefaultDeviceWhoseNameHoldsAnAngleBracketIsFoundByTheMacAtTheEndOfItsLabel)
{
    // A name holding '<' gives a label with two angle brackets. The MAC is taken from the last
    // <...> at the label's end.
    addDevice(2, "Default", "Default", "0011223344CC", "a<b", "a<b<0011223344CC>");
    addDevice(3, "Default", "Default", "0011223344DD", "x<y", "x<y<0011223344DD>");
    EXPECT_EQ(commands->moveDevice(node("Default", "Default", "x<y<0011223344DD>"), node("Plant B", "Line 1")),
              TreeCommands::Move::Accepted);
    EXPECT_EQ(cell(3, DeviceTable::Group), "Plant B");
    prompter.confirmAnswers << true;
    commands->deleteDevice(node("Default", "Default", "a<b<0011223344CC>"));
    EXPECT_EQ(cell(2, DeviceTable::Mac), "");
    // find returns -1 once no socket record carries that MAC.
    EXPECT_EQ(engine->sockets().find("0011223344CC"), -1);
}
