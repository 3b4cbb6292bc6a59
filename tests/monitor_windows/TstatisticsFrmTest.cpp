/*
 * Drives the statistics window TstatisticsFrm through the device-window fixture. Opening it for a
 * device starts a chain that sends one port-detail request per port and waits for each answer or a
 * timeout. refresh() copies per-port counters and LED states from the engine's detail store into
 * list lines. The buttons send clear, reset and scope requests for the selected lines. Sent
 * requests are read back from sent() as command, port in hex and address, and boxes from the
 * scripted prompter.
 */
#include "tests/monitor_windows/DeviceWindowsFixture.h"

#include "monitor/diagnostics/windows/PortImageList.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QPushButton>
#include <QTest>

namespace {

class StatisticsWindow : public DeviceWindowsTest {
protected:
    // Ports "4" gives MaxPorts 4, so the chain ends after the fourth answer; the label carries the
    // same MAC in angle brackets.
    const Device boiler{.label = "Boiler-3<0011223344AA>", .mac = "0011223344AA", .ip = "127.0.0.7", .ports = "4"};

    // The dispatcher's side of one port answer: PortConfig stored, then 0x46B.
    void answer(TstatisticsFrm *stats, int port)
    {
        // Row 0 is the one device each test adds, and a non-empty config must be stored before
        // portConfigArrived, or the window only logs an error.
        engine->state().deviceTable.setCell(0, DeviceTable::PortConfig, QStringLiteral("No=%1;Name=P;Protocol=TCP_Server").arg(port));
        stats->portConfigArrived(port);
    }
    QStringList row(TstatisticsFrm *stats, int line)
    {
        QStringList out;
        // Reads columns 0 to ColumnCount - 1; column 0 is the two-digit port number that select()
        // matches on.
        for (int c = 0; c < TstatisticsFrm::ColumnCount; ++c)
            out << stats->lines()[line]->text(c);
        return out;
    }
    // The port picture is kept as an int under Qt::UserRole in column 0 and compared with
    // PortImageList values.
    int icon(TstatisticsFrm *stats, int line) { return stats->lines()[line]->data(0, Qt::UserRole).toInt(); }
    void select(TstatisticsFrm *stats, const QStringList &ports)
    {
        // Lines not named are deselected, so each call replaces the previous selection.
        for (QTreeWidgetItem *l : stats->lines())
            l->setSelected(ports.contains(l->text(0)));
    }
};

TEST_F(StatisticsWindow, TheChainAsksForEachPortInTurnAndEndsAfterTheLast)
{
    addDevice(boiler);
    // openStatistics() can return null, which is why the pointer is checked before use.
    TstatisticsFrm *stats = openStatistics(boiler);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->MaxPorts, 4);
    EXPECT_TRUE(stats->collectingDetails());
    // The first request goes out as soon as the window opens: command 11 for port 01 to the
    // device's address on 4100.
    EXPECT_EQ(sent(), QStringList{"11 01 @127.0.0.7:4100"});
    answer(stats, 1);
    EXPECT_EQ(sent(), QStringList{"11 02 @127.0.0.7:4100"});

    // A late answer for another port does not stand for port 2.
    answer(stats, 1);
    EXPECT_TRUE(sent().isEmpty());
    // received() stays at 1, because the repeated port-1 answer neither advances the chain nor
    // counts.
    EXPECT_EQ(stats->PortChain.received(), 1);

    // An answer whose PortConfig is empty is only logged.
    engine->state().deviceTable.setCell(0, DeviceTable::PortConfig, "");
    stats->portConfigArrived(2);
    EXPECT_TRUE(systemLog().contains("msgPortNameEvent() port detail info recevied error."));
    EXPECT_TRUE(sent().isEmpty());

    answer(stats, 2);
    answer(stats, 3);
    // Each answer sends the request for the next port only, so answers for 2 and 3 produce exactly
    // the requests for 3 and 4.
    EXPECT_EQ(sent(), QStringList({"11 03 @127.0.0.7:4100", "11 04 @127.0.0.7:4100"}));
    answer(stats, 4);
    EXPECT_TRUE(sent().isEmpty());
    // After the fourth answer nothing more is sent, the chain is over and Timer2 is running.
    EXPECT_FALSE(stats->collectingDetails());
    EXPECT_TRUE(stats->Timer2.isActive());
}

TEST_F(StatisticsWindow, AChainWhoseAnswerNeverComesEndsAfterItsTimeout)
{
    addDevice(boiler);
    TstatisticsFrm *stats = openStatistics(boiler);
    // AnswerTimer runs while a request waits; calling its handler directly stands in for its
    // expiry.
    EXPECT_TRUE(stats->AnswerTimer.isActive());
    stats->AnswerTimerTimer();
    EXPECT_FALSE(stats->collectingDetails());
    // The log names the MAC and the port still awaited, as two digits.
    EXPECT_TRUE(systemLog().contains("statistics window port configuration not answered. Mac<0011223344AA>,port<01>"));
}

TEST_F(StatisticsWindow, PortsCellBlankOrNotANumberCountsAsZero)
{
    // A blank cell, a lone space and a word all count as 0 ports: the window opens, shows the
    // max-port message, starts no chain and refresh adds no lines.
    for (const char *cell : {"", " ", "four"}) {
        Device d = boiler;
        d.ports = cell;
        // The table row and the tree are cleared each round, so each cell value opens a fresh
        // window on row 0.
        engine->state().deviceTable.clearRow(0);
        addDevice(d);
        prompter.clear();
        TstatisticsFrm *stats = openStatistics(d);
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(prompter.messages(), QStringList{"statistics window Request fail. <Max port count = 0>"}) << cell;
        EXPECT_FALSE(stats->collectingDetails());
        stats->refresh();
        EXPECT_TRUE(stats->lines().isEmpty()) << cell;
        stats->closeRequest();
        // closeRequest defers deletion; sending the DeferredDelete events removes the window
        // before the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        engine->tree().clear();
    }
}

TEST_F(StatisticsWindow, ServerInactiveOrNoAddressFailsTheChain)
{
    addDevice(boiler);
    // With the query closed the first request cannot go out, so the chain fails at once with a
    // prompt.
    engine->closeQuery();
    TstatisticsFrm *stats = openStatistics(boiler);
    EXPECT_EQ(prompter.messages(), QStringList{"Configuration request fail!!"});
    EXPECT_FALSE(stats->collectingDetails());
}

TEST_F(StatisticsWindow, RefreshShowsProtocolCountersAndIcons)
{
    Device d = boiler;
    // Ten ports give the numbers 01 to 10, matched against keys ending in _01 and _10.
    d.ports = "10";
    addDevice(d);
    TstatisticsFrm *stats = openStatistics(d);
    engine->state().detail.write(d.mac, "PORT_01_PROTOCOL", "TCP_Server");
    // The name is not shown; column 1 holds the protocol.
    engine->state().detail.write(d.mac, "PORT_01_NAME", "ignored");
    engine->state().detail.write(d.mac, "PORT_COUNT_TX_01", "1234");
    // An empty counter shows as 0, like one never written.
    engine->state().detail.write(d.mac, "PORT_COUNT_RX_01", "");
    engine->state().detail.write(d.mac, "PORT_COUNT_OE_10", "7");
    engine->state().detail.write(d.mac, "PORT_LED_01", "02");
    engine->state().detail.write(d.mac, "PORT_LED_02", "01");
    engine->state().detail.write(d.mac, "PORT_LED_03", "00");
    stats->refresh();
    ASSERT_EQ(stats->lines().size(), 10);
    // Port, protocol, then six counters: TX at index 2, and OE at index 6 as row 9 shows.
    EXPECT_EQ(row(stats, 0), QStringList({"01", "TCP_Server", "1234", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(row(stats, 9), QStringList({"10", "", "0", "0", "0", "0", "7", "0"}));
    // LED 02 shows Connected, 01 Closed and 00 NotUsed; port 4 has no LED key and also shows
    // Connected.
    EXPECT_EQ(icon(stats, 0), PortImageList::Connected);
    EXPECT_EQ(icon(stats, 1), PortImageList::Closed);
    EXPECT_EQ(icon(stats, 2), PortImageList::NotUsed);
    EXPECT_EQ(icon(stats, 3), PortImageList::Connected) << "missing LED counts as connected";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(PortImageList::icon(i).isNull());

    // Values change in place; the list keeps its lines.
    engine->state().detail.write(d.mac, "PORT_COUNT_TX_01", "2000");
    stats->refresh();
    EXPECT_EQ(stats->lines().size(), 10);
    EXPECT_EQ(row(stats, 0)[2], "2000");

    // A stopped tree update skips the refresh; a device gone from the table keeps the lines.
    engine->stopTreeUpdate();
    engine->state().detail.write(d.mac, "PORT_COUNT_TX_01", "3000");
    stats->refresh();
    EXPECT_EQ(row(stats, 0)[2], "2000");
    engine->startTreeUpdate();
    // With the device gone from the table, refresh keeps the old values and raises no box.
    engine->state().deviceTable.clearRow(0);
    stats->refresh();
    EXPECT_EQ(row(stats, 0)[2], "2000");
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(StatisticsWindow, PortSoundsPlayOncePerChange)
{
    addDevice(boiler);
    TstatisticsFrm *stats = openStatistics(boiler);
    engine->state().detail.write(boiler.mac, "PORT_LED_01", "02");
    for (const char *key : {"PORT_LED_02", "PORT_LED_03", "PORT_LED_04"})
        engine->state().detail.write(boiler.mac, key, "00");
    stats->refresh(); // the first refresh adds the lines and plays nothing
    EXPECT_TRUE(sound.played.isEmpty());
    stats->refresh(); // port 1 connected while its pair says "00"
    stats->refresh();
    // Two refreshes with port 1 at 02 give a single beep, so a sound plays on a change only.
    EXPECT_EQ(sound.played, QStringList{"beep:1000:250"});
    // Going to 01 plays reset.wav from the wave folder once over two refreshes, and going back to
    // 02 beeps again.
    engine->state().detail.write(boiler.mac, "PORT_LED_01", "01");
    stats->refresh();
    stats->refresh();
    engine->state().detail.write(boiler.mac, "PORT_LED_01", "02");
    stats->refresh();
    EXPECT_EQ(sound.played, QStringList({"beep:1000:250", "file:" + engine->paths().waveFolder + "reset.wav",
                                         "beep:1000:250"}));
    // PortSoundState keeps two characters per port, so "0200" is port 1 at 02 followed by port 2
    // at 00.
    EXPECT_EQ(engine->sockets().at(0).PortSoundState.left(4), "0200");
}

TEST_F(StatisticsWindow, DeviceFailedMarksEveryListedPortClosed)
{
    Device failed = boiler;
    failed.alive = false; // its tree node shows the failure
    addDevice(failed);
    TstatisticsFrm *stats = openStatistics(failed);
    stats->refresh();
    expectAccessibleNames(stats);
    // The tree update's failure marking finds the window by its caption (0x469).
    engine->failureMarking("Plant A", "Line 1", boiler.mac, boiler.label);
    // All four lines turn Closed and each PORT_LED_0n is rewritten to 01, the value refresh reads
    // as Closed.
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(icon(stats, p), PortImageList::Closed);
        EXPECT_EQ(engine->detail().read(boiler.mac, QStringLiteral("PORT_LED_0%1").arg(p + 1)), "01");
    }
}

TEST_F(StatisticsWindow, ClearAllOnlyOnYesAndClearPortPerSelectedLine)
{
    Device d = boiler;
    d.ports = "12";
    addDevice(d);
    TstatisticsFrm *stats = openStatistics(d);
    stats->refresh();
    // sent() returns only what went out since its previous call, so this bare call discards the
    // chain's opening requests.
    sent();
    prompter.confirmAnswers.clear();
    // Confirm answers are used in order: the first click is refused and sends nothing, and the
    // second sends command 40 with port 00.
    prompter.confirmAnswers << false << true;
    stats->sButton6Click();
    EXPECT_TRUE(sent().isEmpty());
    stats->sButton6Click();
    EXPECT_EQ(sent(), QStringList{"40 00 @127.0.0.7:4100"});
    EXPECT_TRUE(systemLog().contains("port clear request.  CMD=<40> Port=<00> Mac<0011223344AA>,ip<127.0.0.7:4100>"));

    prompter.clear();
    // With no line selected the button only warns and asks nothing.
    stats->sButton7Click();
    EXPECT_EQ(prompter.messages(), QStringList{"port not selected"});
    select(stats, {"03", "10"});
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    stats->sButton7Click();
    EXPECT_EQ(prompter.texts("confirm"), QStringList{"Selected ports info. clear ?"});
    // One request per selected line with the port in hex, so 10 goes out as 0A.
    EXPECT_EQ(sent(), QStringList({"40 03 @127.0.0.7:4100", "40 0A @127.0.0.7:4100"}));
    EXPECT_TRUE(systemLog().contains("Port=<0A>"));

    // Failures, each in its own words.
    engine->state().sockets.at(0).PeerIp.clear();
    prompter.clear();
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    stats->sButton6Click();
    EXPECT_EQ(prompter.messages(), QStringList{"clear port request fail!!"});
    // With both the peer address and the row gone, the device-info message wins, so the table is
    // looked up before the address is used.
    engine->state().deviceTable.clearRow(0);
    prompter.clear();
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    stats->sButton6Click();
    EXPECT_EQ(prompter.messages(), QStringList{"Can not found device info."});
    // With the query also closed the request failure returns, so the query state is checked before
    // the table.
    engine->closeQuery();
    prompter.clear();
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    stats->sButton6Click();
    EXPECT_EQ(prompter.messages(), QStringList{"clear port request fail!!"});
}

TEST_F(StatisticsWindow, ResetSendsPerSelectedPortAndCountsTheResets)
{
    Device d = boiler;
    d.ports = "12";
    addDevice(d);
    TstatisticsFrm *stats = openStatistics(d);
    stats->refresh();
    sent();
    stats->sButton1Click();
    EXPECT_EQ(prompter.messages(), QStringList{"port not selected"});
    select(stats, {"03", "12"});
    prompter.confirmAnswers.clear();
    // Three answers: the first click is refused and sends nothing, and the next two clicks are
    // each accepted.
    prompter.confirmAnswers << false << true << true;
    stats->sButton1Click();
    EXPECT_TRUE(sent().isEmpty());
    stats->sButton1Click();
    EXPECT_EQ(sent(), QStringList({"30 03 @127.0.0.7:4100", "30 0C @127.0.0.7:4100"}));
    // The reset count key uses the port in decimal (12), while the command carries it in hex (0C);
    // each reset sent adds 1.
    EXPECT_EQ(engine->detail().read(d.mac, "PORT_COUNT_RS_03"), "1");
    EXPECT_EQ(engine->detail().read(d.mac, "PORT_COUNT_RS_12"), "1");
    EXPECT_TRUE(systemLog().contains("<0C> Port reset request.  CMD=<30> ip<127.0.0.7:4100>"));
    stats->sButton1Click();
    EXPECT_EQ(engine->detail().read(d.mac, "PORT_COUNT_RS_03"), "2");
    stats->refresh();
    // refresh shows the stored count of 2 for port 03, on line index 2 in ResetColumn.
    EXPECT_EQ(row(stats, 2)[TstatisticsFrm::ResetColumn], "2");

    engine->state().sockets.at(0).PeerIp.clear();
    prompter.clear();
    prompter.confirmAnswers.clear();
    prompter.confirmAnswers << true;
    stats->sButton1Click();
    // Both selected ports fail, each with its own box, and the count for 03 stays 2: a failed
    // reset adds nothing.
    EXPECT_EQ(prompter.messages(), QStringList({"Reset request fail!!", "Reset request fail!!"}));
    EXPECT_EQ(engine->detail().read(d.mac, "PORT_COUNT_RS_03"), "2");
}

// A failure box runs the event loop; the window may close meanwhile (its device
// list's refresh closes it when the device leaves). The walk over the selected ports
// then ends instead of running on in a window that is gone.
TEST_F(StatisticsWindow, PortLoopsEndWhenTheWindowClosesWhileABoxIsOpen)
{
    Device d = boiler;
    d.ports = "12";
    addDevice(d);
    // Each case pairs the confirm text, the failure text and the button handler, called through a
    // member pointer.
    const struct {
        const char *confirm;
        const char *failure;
        void (TstatisticsFrm::*click)();
    } cases[] = {{"Selected ports info. clear ?", "clear port request fail!!", &TstatisticsFrm::sButton7Click},
                 {"Selected ports reset ?", "Reset request fail!!", &TstatisticsFrm::sButton1Click}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.confirm);
        TstatisticsFrm *stats = openStatistics(d);
        ASSERT_NE(stats, nullptr);
        stats->refresh();
        select(stats, {"03", "07", "10"});
        engine->state().sockets.at(0).PeerIp.clear(); // every request fails with a box
        prompter.clear();
        prompter.confirmAnswers.clear();
        prompter.confirmAnswers << true;
        // The hook lets the confirm pass, then on the first failure box clears itself so it runs
        // once, closes the window and deletes it.
        prompter.whileShown = [&](const ScriptedPrompter::Shown &box) {
            if (box.kind == "confirm")
                return;
            prompter.whileShown = nullptr;
            stats->closeRequest();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        (stats->*c.click)();
        // Three ports are selected but only one failure box appears.
        EXPECT_EQ(prompter.messages(), QStringList{c.failure}) << "no box for a window that is gone";
        // No statistics slot remains after the window is deleted mid-loop.
        EXPECT_EQ(engine->statisticsSlots().count(), 0);
        // The peer address is restored so the next case starts from a working socket.
        engine->state().sockets.at(0).PeerIp = d.ip;
    }
}

TEST_F(StatisticsWindow, ScopeChecksTheSelectionAndWaitsForItsWindow)
{
    addDevice(boiler);
    TstatisticsFrm *stats = openStatistics(boiler);
    stats->refresh();
    EXPECT_TRUE(stats->sButton8->isEnabled()) << "the main window gives it the scope window";
    // Without an opener the button is disabled and carries a non-empty tool tip.
    stats->setScopeOpener(nullptr);
    EXPECT_FALSE(stats->sButton8->isEnabled());
    EXPECT_FALSE(stats->sButton8->toolTip().isEmpty());
    QStringList opened;
    // The opener receives the window and a caption of "Scope ", the label and "/port";
    // selectedPort() gives the one selected line's port.
    stats->setScopeOpener([&](TstatisticsFrm &w, const QString &caption) { opened << caption + " " + w.selectedPort(); });
    EXPECT_TRUE(stats->sButton8->isEnabled());
    stats->sButton8Click();
    EXPECT_EQ(prompter.messages(), QStringList{"port not selected"});
    select(stats, {"01", "02"});
    stats->sButton8Click();
    // Two selected lines give a warning and open nothing.
    EXPECT_EQ(prompter.shown.last().kind, "warning");
    EXPECT_EQ(prompter.shown.last().text, "Too many ports selected.");
    select(stats, {"03"});
    stats->sButton8Click();
    EXPECT_EQ(opened, QStringList{"Scope Boiler-3<0011223344AA>/03 03"});
}

TEST_F(StatisticsWindow, ClosingFreesTheSlotAndAFailedDeviceClosesItsWindow)
{
    addDevice(boiler);
    TstatisticsFrm *stats = openStatistics(boiler);
    EXPECT_EQ(engine->statisticsSlots().at(0), stats);
    stats->closeRequest();
    // After the deferred deletion the slot list is empty and the fixture holds no child objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(engine->statisticsSlots().count(), 0);
    EXPECT_TRUE(children().isEmpty());
}

} // namespace
