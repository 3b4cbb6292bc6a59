/*
 * Gives the device-window tests a shown main window over a test engine, and lets them plant
 * devices and read back what the windows queued or logged. SetUp builds the engine, then the
 * window over it, and only after the server has bound does it stop the sender and the alive sweep
 * and link one configuration window to both. TearDown undoes this in reverse order: it unlinks and
 * deletes the configuration window, then deletes the window and the engine. addDevice writes one
 * device into the table, the tree, the socket record and the detail file at once, so every window
 * that reads any of them sees the same device. sent() drains the queue, so each request is
 * reported only once.
 */
#pragma once

#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingLauncher.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "tests/support/TestEngine.h"
#include "monitor/core/SendQueue.h"
#include "monitor/core/SystemLog.h"
#include "monitor/diagnostics/windows/TstatisticsFrm.h"
#include "monitor/organisation/TreeCommands.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/windows/DeviceWindows.h"
#include "monitor/organisation/windows/TCorvanelMainFrm.h"
#include "monitor/organisation/windows/TdeviceViewFrm.h"
#include "monitor/organisation/windows/TfrmConfiguration.h"
#include "tests/e2e/ProcessHelpers.h"
#include "tests/support/SpokenName.h"
#include "tests/support/TempDir.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMdiArea>
#include <QTableWidget>
#include <QTextEdit>
#include <QMdiSubWindow>
#include <QTreeWidget>

#include <memory>

// The main window on a scratch root with its server open on a free port, the
// configuration window registered, and helpers that put devices into the table,
// the tree, the socket records and DeviceDetail.ini directly. The sender and the
// alive sweep are stopped, so every request a window makes stays in the queue.
class DeviceWindowsTest : public ::testing::Test {
protected:
    // Each attempt throws away the window and engine of the previous one and starts both again
    // over a Config.ini that names another candidate port.
    void SetUp() override
    {
        // The server takes its port from Config.ini and refuses port 0: a port found free
        // can be taken by another test before the server binds it; then another is tried.
        for (int attempt = 0; attempt < e2e::MonitorPortAttempts; ++attempt) {
            // The Sound entries are the same on every attempt; only the port changes.
            dir.write("Cfg/Config.ini", "[Config]\r\nserver_port=" + QByteArray::number(e2e::candidateMonitorPort())
                                            + "\r\n[Sound]\r\nport_reset=reset.wav\r\nport_connect_ok=Beep\r\n");
            // The window was built over the engine, so it is dropped first.
            window.reset();
            engine.reset();
            // Answers and messages left from a failed attempt must not reach the test.
            prompter.clear();
            engine = std::make_unique<TestEngine>(MonitorPaths::fromRoot(dir.path()), clock, sound, prompter);
            window = std::make_unique<TCorvanelMainFrm>(*engine, launcher, sound);
            window->startUp();
            // The pending server open is cancelled and the start timer's handler is called
            // directly, so the bind is tried now; a true result ends the retries.
            engine->cancelServerOpen();
            if (engine->StartTimerTimer())
                break;
        }
        // If every attempt failed, the test stops here rather than running without a server.
        ASSERT_TRUE(engine->serverActive());
        engine->state().sender.stop();
        engine->stopAliveSupervision();
        // The engine and the window's DeviceWindows get the same configuration window, so a
        // request from either one reaches this object.
        configuration = std::make_unique<TfrmConfiguration>(*engine);
        engine->setConfigurationWindow(configuration.get());
        window->deviceWindows().configuration = configuration.get();
        window->show();
    }
    void TearDown() override
    {
        // The engine must not keep a pointer to the configuration window once that window is
        // deleted on the next line.
        engine->setConfigurationWindow(nullptr);
        configuration.reset();
        window.reset();
        engine.reset();
    }

    // The defaults put every device in the same group and sub group with four ports, so tests only
    // set label, mac and, when they need to, ip; alive picks the tree image and the ALIVE detail.
    struct Device {
        QString group = "Plant A";
        QString subGroup = "Line 1";
        QString label;
        QString mac;
        QString ip = "127.0.0.7";
        QString ports = "4";
        bool alive = true;
    };
    // Returns the device's row.
    int addDevice(const Device &d)
    {
        // The row is the table's first free one, and the same index picks the socket record below.
        DeviceTable &t = engine->state().deviceTable;
        const int row = t.firstFreeRow();
        t.setCell(row, DeviceTable::Group, d.group);
        t.setCell(row, DeviceTable::SubGroup, d.subGroup);
        t.setCell(row, DeviceTable::Mac, d.mac);
        t.setCell(row, DeviceTable::Ports, d.ports);
        t.setCell(row, DeviceTable::Model, "CB-4");
        t.setCell(row, DeviceTable::Firmware_Version, "2.1.0");
        t.setCell(row, DeviceTable::IP, d.ip);
        t.setCell(row, DeviceTable::DisplayName, d.label);
        DeviceTreeModel &tree = engine->tree();
        // Group and sub group nodes are found before they are added, so a second device in the
        // same sub group goes under the same node instead of a duplicate.
        TreeNode *group = tree.findGroup(d.group);
        if (!group)
            group = tree.addGroup(d.group);
        TreeNode *sub = tree.findChild(group, d.subGroup);
        if (!sub)
            sub = tree.addChild(group, d.subGroup);
        // Image 4 marks a live device and 5 a dead one.
        tree.addChild(sub, d.label, d.alive ? 4 : 5);
        TBindArray &record = engine->state().sockets.at(row);
        record.Mac = d.mac;
        record.Group = d.group;
        record.SubGroup = d.subGroup;
        record.PeerIp = d.ip;
        // The peer port follows the row: row 0 gets 4100 and row 2 gets 4102, which is the port a
        // request to that device is queued for.
        record.PeerPort = 4100 + row;
        // DeviceDetail entries are keyed by MAC, so two devices with the same MAC would share
        // them.
        engine->state().detail.write(d.mac, "ALIVE", d.alive ? "YES" : "NO");
        engine->state().detail.write(d.mac, "START_TIME", "2007/05/09 10:11:12");
        return row;
    }
    TreeNode *subGroupNode(const QString &group = "Plant A", const QString &sub = "Line 1")
    {
        return engine->tree().findChild(engine->tree().findGroup(group), sub);
    }

    // The requests queued so far, as "CMD ARG @address:port", emptied from the queue.
    QStringList sent()
    {
        QStringList out;
        while (auto parsed = engine->state().sendQueue.takeOldest()) {
            out << QStringLiteral("%1 %2 @%3:%4")
                       .arg(QString::fromLatin1(parsed->frame.mid(1, 1).toHex().toUpper()),
                            QString::fromLatin1(parsed->frame.mid(2, 1).toHex().toUpper()), parsed->address)
                       .arg(parsed->port);
        }
        return out;
    }
    QString systemLog()
    {
        // Logs are flushed first so lines still buffered are in the file; the file is picked by
        // the fake clock's date, and the path is cut to be relative to the scratch folder for
        // dir.read.
        engine->flushLogs();
        return QString::fromUtf8(
            dir.read(SystemLog::pathFor(dir.path() + "/Log", clock.now().date()).mid(dir.path().size() + 1)));
    }
    // Every control a screen reader stops at has a name.
    static void expectAccessibleNames(QWidget *window)
    {
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // Widgets hidden inside the window are skipped, since a screen reader never reaches
            // them.
            if (!w->isVisibleTo(window))
                continue;
            if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractItemView *>(w)
                || qobject_cast<QTextEdit *>(w)) {
                EXPECT_FALSE(spokenName(w).isEmpty()) << w->metaObject()->className() << " "
                                                             << w->objectName().toStdString();
            }
        }
    }
    QList<QMdiSubWindow *> children() const { return window->MdiArea->subWindowList(); }
    template <class T>
    T *child(const QString &caption) const
    {
        // Returns the first sub window whose title matches exactly, cast to T; a match of another
        // type gives null, and so does no match.
        for (QMdiSubWindow *sub : children())
            if (sub->windowTitle() == caption)
                return qobject_cast<T *>(sub->widget());
        return nullptr;
    }
    // Opens the statistics window of a device from the tree's node and runs its
    // opening timer.
    TstatisticsFrm *openStatistics(const Device &d)
    {
        // The window is opened from the device's tree node, then found again by the caption
        // DeviceWindows builds, and its opening timer is run by hand instead of waiting on the
        // event loop.
        window->deviceWindows().openStatisticsFromTree(
            engine->tree().findDevice(d.group, d.subGroup, d.label));
        auto *stats = child<TstatisticsFrm>(DeviceWindows::statisticsCaption(d.group, d.subGroup, d.label, d.ip));
        // Null when no window with that caption opened.
        if (stats)
            stats->Timer1Timer();
        return stats;
    }

    TempDir dir;
    // The clock starts at the same moment as the START_TIME that addDevice writes.
    FakeClock clock{QDateTime(QDate(2007, 5, 9), QTime(10, 11, 12))};
    RecordingSoundPlayer sound;
    RecordingLauncher launcher;
    ScriptedPrompter prompter;
    std::unique_ptr<TestEngine> engine;
    std::unique_ptr<TCorvanelMainFrm> window;
    std::unique_ptr<TfrmConfiguration> configuration;
};
