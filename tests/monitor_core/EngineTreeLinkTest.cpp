// What the engine asks of the device tree through its link, on a fake tree: the
// start-up load, the device-state message's images, sounds and reveals, the default
// label of new device information, the tree update, the save and the outline.
#include "tests/monitor_core/EngineFixture.h"

#include "monitor/core/DeviceTable.h"
#include "monitor/core/WindowLinks.h"

#include <QSignalSpy>

namespace {
const char *MacA = "0011223344AA";
// The label a default device gets is its reported name followed by its MAC in angle brackets.
const QString LabelA = QStringLiteral("Boiler-3<0011223344AA>");
} // namespace

using EngineTreeLink = EngineTest;

TEST_F(EngineTreeLink, StartUpLoadsTheTreeFileSortsItAndSaysNothingOfADefaultTree)
{
    // At start-up the tree file in the Cfg folder is loaded once and sorted once.
    EXPECT_EQ(fakeTree->loadedFrom, QStringList{root.file("Cfg/TreeList.txt")});
    EXPECT_EQ(fakeTree->sorts, 1);
    EXPECT_TRUE(engine->unsavedFiles().isEmpty());
}

TEST_F(EngineTreeLink, AStartUpWhosePrunedTreeCannotBeSavedIsReportedWithTheFormatErrors)
{
    // The fixture's engine is shut down and dropped first, so the new composition can take the
    // same root folder.
    engine->shutdown();
    engine.reset();
    // The tree of the next start says its file had a bad line and could not be saved.
    auto composed = std::make_unique<EngineOverFakeTree>(MonitorPaths::fromRoot(root.path()), clock, sound, prompter);
    // The scripted start-up result carries a save reason and one format error line.
    composed->tree.startup = TreeStartupResult{true, false, false, false, QStringLiteral("disk full"),
                                               {QStringLiteral("TreeList.txt line 3: too deep")}, {}};
    TestEngine &made = composed->engine;
    // The handle takes ownership of the composition and points at its engine, which replaces the
    // fixture's engine.
    engine.own(std::move(composed), made);
    engine->startUp();
    // The tree file is listed as unsaved. The log holds both the format error and a save-failed
    // line with the path and the reason.
    EXPECT_EQ(engine->unsavedFiles(), QStringList{root.file("Cfg/TreeList.txt")});
    const QString log = systemLog();
    EXPECT_TRUE(log.contains("TreeList.txt line 3: too deep")) << log.toStdString();
    EXPECT_TRUE(log.contains("File save failed. <" + root.file("Cfg/TreeList.txt") + "> <disk full>")) << log.toStdString();
}

TEST_F(EngineTreeLink, TheDeviceStateMessageMarksTheNodeAnnouncesAndRevealsAChange)
{
    startAndReport(MacA, "Boiler-3");
    // The node starts with image 5.
    fakeTree->addDevice("Default", "Default", LabelA, 5);
    sound.played.clear();
    fakeTree->revealed.clear();
    const QString where = "Default/Default/" + LabelA;

    // LED_OK sets image 4, plays the connect_ok beep from the fixture's config and brings the node
    // into view.
    engine->deviceStateMessage(MacA, AliveState::LED_OK);
    EXPECT_EQ(fakeTree->deviceImage("Default", "Default", LabelA), 4);
    EXPECT_EQ(sound.played, QStringList{"beep:1000:250"});
    EXPECT_EQ(fakeTree->revealed, QStringList{where});

    engine->deviceStateMessage(MacA, AliveState::LED_OK_REFRESH);
    EXPECT_EQ(sound.played.size(), 1) << "a refresh is quiet";
    EXPECT_EQ(fakeTree->revealed.size(), 1) << "an unchanged state is not brought into view again";

    // A failing refresh changes the image to 5 and brings the node into view, but makes no sound.
    engine->deviceStateMessage(MacA, AliveState::LED_FAIL_REFRESH);
    EXPECT_EQ(fakeTree->deviceImage("Default", "Default", LabelA), 5);
    EXPECT_EQ(sound.played.size(), 1);
    EXPECT_EQ(fakeTree->revealed.size(), 2) << "a changed image is brought into view";

    // A full failure plays the connect_error wave file from the root's Wav folder.
    engine->deviceStateMessage(MacA, AliveState::LED_FAIL);
    EXPECT_EQ(sound.played.last(), "file:" + root.path() + "/Wav/err.wav");
    EXPECT_EQ(fakeTree->revealed.size(), 3) << "an announced failure is brought into view";
}

TEST_F(EngineTreeLink, ADeviceWithoutANodeChangesStateButIsNeitherMarkedNorAnnounced)
{
    startAndReport(MacA, "Boiler-3");
    QSignalSpy state(engine.get(), &Engine::deviceStateChanged);
    sound.played.clear();
    // Without a node the state still changes and is signalled, but nothing is played or revealed.
    engine->deviceStateMessage(MacA, AliveState::LED_FAIL);
    EXPECT_EQ(state.size(), 1);
    EXPECT_TRUE(sound.played.isEmpty());
    EXPECT_TRUE(fakeTree->revealed.isEmpty());
}

TEST_F(EngineTreeLink, TheFailureMarkingGoesByTheNodesImage)
{
    startAndReport(MacA, "Boiler-3");
    fakeTree->addDevice("Default", "Default", LabelA, 4);
    // failureMarking goes by the node's image: image 4 leaves the row unmarked, while image 5 sets
    // the EP mark.
    engine->failureMarking("Default", "Default", MacA, LabelA);
    EXPECT_NE(cell(0, DeviceTable::FailMark), "EP") << "an up node is not marked";
    fakeTree->markDevice("Default", "Default", LabelA, 5);
    engine->failureMarking("Default", "Default", MacA, LabelA);
    EXPECT_EQ(cell(0, DeviceTable::FailMark), "EP");
}

TEST_F(EngineTreeLink, DeviceInformationOfADefaultDeviceRefreshesItsLabel)
{
    startAndReport(MacA, "Boiler-3");
    EXPECT_EQ(fakeTree->refreshedLabels, QStringList{LabelA});
}

TEST_F(EngineTreeLink, TheTreeTimerRunsTheUpdateAndTheSaveAndOutlineAreTheTrees)
{
    // Each tree timer tick runs one tree update.
    engine->TreeTimerTimer();
    EXPECT_EQ(fakeTree->updates, 1);
    fakeTree->addDevice("Plant A", "Line 1", "Press 1", 5);
    // saveTree writes one group/subgroup/label line per device, with CRLF endings.
    EXPECT_TRUE(engine->saveTree());
    EXPECT_EQ(fakeTree->writtenTo.last(), root.file("Cfg/TreeList.txt"));
    EXPECT_EQ(root.read("Cfg/TreeList.txt"), "Plant A/Line 1/Press 1\r\n");
    // The outline lists groups, each with its subgroups and their device labels.
    const QList<Engine::GroupOutline> outline = engine->treeOutline();
    ASSERT_EQ(outline.size(), 1);
    EXPECT_EQ(outline[0].name, "Plant A");
    EXPECT_EQ(outline[0].subGroups[0].deviceLabels, QStringList{"Press 1"});
}
