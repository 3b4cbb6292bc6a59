/*
 * Runs the alive checks for the device table. checkTimer counts ticks and restarts a stopped tree
 * update, and every aliveTime ticks it starts a sweep, which sweepTick spreads over the rows. Each
 * polled row queues an alive request and raises its miss count; the third miss fails the device,
 * fail-marks it and wipes its socket record. bookkeeping turns answers into the socket record's
 * flags and calls deviceStateMessage, which sets the tree icon and the sound.
 */
#include "monitor/core/AliveSupervision.h"

#include "common/Clock.h"

#include "monitor/core/Engine.h"
#include "monitor/core/RequestFrame.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <algorithm>

AliveSupervision::AliveSupervision(Engine &engine, EngineState &state, Hooks hooks)
    : m_engine(engine), m_state(state), m_hooks(std::move(hooks))
{
    m_checkTimer.setInterval(CheckIntervalMs);
    m_sweepTimer.setInterval(SweepTickMs);
}

void AliveSupervision::start()
{
    // Resets the counters, so a restart begins a fresh count and a sweep from row 0.
    m_treeStopCounter = 0;
    m_aliveCounter = 0;
    m_sweepPosition = 0;
    m_checkTimer.start();
}

void AliveSupervision::stop()
{
    m_checkTimer.stop();
    m_sweepTimer.stop();
}

void AliveSupervision::bookkeeping(const QString &mac, const QString &status)
{
    Engine &e = m_engine;
    const int row = m_state.deviceTable.findRowByMac(mac);
    const int index = m_state.sockets.find(mac);
    // Both a table row and a socket record are needed; when only the row exists, the device's icon
    // is still refreshed as failed.
    if (row < 0 || index < 0) {
        const QString line = QStringLiteral("gfSetAliveFail() device, bind info not found mac<%1>, gubun<%2>").arg(mac, status);
        // Every datagram of a sender nobody knows would add this line: those are
        // logged in summary.
        if (e.isUnknown(mac))
            e.logFromUnknown(QStringLiteral("gfSetAliveFail() device, bind info not found"), line);
        else
            e.log(line);
        if (row >= 0)
            deviceStateMessage(mac, AliveState::LED_FAIL_REFRESH);
        return;
    }
    TBindArray &record = m_state.sockets.at(index);
    // Clears both flags, the miss count and the fail mark, so the next poll counts misses from
    // zero again.
    auto markUp = [&] {
        record.UpPending = 0;
        record.DownAnnounced = 0;
        m_state.deviceTable.setMissCount(row, 0);
        m_state.deviceTable.setFailMark(row, false);
    };
    // RCVOK only resets the counters: it writes no detail and changes no icon.
    if (status == "RCVOK") {
        markUp();
        return;
    }
    m_state.detail.write(mac, "ALIVE", status);
    if (status == "YES") {
        // UpPending is 1 only after a NO, so a device coming back plays the connect sound once; a
        // YES for a device that is already up only refreshes.
        deviceStateMessage(mac, record.UpPending == 1 ? AliveState::LED_OK : AliveState::LED_OK_REFRESH);
        markUp();
    } else if (status == "NO") {
        // Only the first NO since the device was last up plays the error sound. Any other status
        // is only written to the detail file.
        deviceStateMessage(mac, record.DownAnnounced == 0 ? AliveState::LED_FAIL : AliveState::LED_FAIL_REFRESH);
        record.DownAnnounced = 1;
        record.UpPending = 1;
    }
}

void AliveSupervision::deviceStateMessage(const QString &mac, int code)
{
    Engine &e = m_engine;
    const int row = m_state.deviceTable.findRowByMac(mac);
    if (row < 0)
        return;
    // The state is the device's whether or not the tree has its node yet.
    m_hooks.noteDeviceState(mac, code == AliveState::LED_OK || code == AliveState::LED_OK_REFRESH);
    TreeNode *node = e.tree().findDevice(m_state.deviceTable.cell(row, DeviceTable::Group),
                                       m_state.deviceTable.cell(row, DeviceTable::SubGroup),
                                       m_state.deviceTable.cell(row, DeviceTable::DisplayName));
    if (!node)
        return;
    const int before = node->imageIndex();
    // LED_OK and the default case (LED_FAIL or any unknown code) play a sound; the two refresh
    // codes only set the icon, 4 for up and 5 for failed.
    switch (code) {
    case AliveState::LED_OK:
        e.tree().setImageIndex(node, 4);
        e.playSound(m_state.settings.sounds.connectOk);
        break;
    case AliveState::LED_OK_REFRESH:
        e.tree().setImageIndex(node, 4);
        break;
    case AliveState::LED_FAIL_REFRESH:
        e.tree().setImageIndex(node, 5);
        break;
    default:
        e.tree().setImageIndex(node, 5);
        e.playSound(m_state.settings.sounds.connectError);
        break;
    }
    // Brought into view when its state changes or is announced with a sound; a
    // refresh of an unchanged state (every alive answer) must not keep scrolling
    // the tree away from where the operator is working.
    if (node->imageIndex() != before || code == AliveState::LED_OK || code == AliveState::LED_FAIL)
        emit e.revealNode(e.tree().indexFromNode(node));
}

void AliveSupervision::checkTimer()
{
    Engine &e = m_engine;
    // The count is reset only by a restart or by start, not when the update runs again. So stopped
    // ticks add up across gaps, and the restart comes at the 16th stopped tick since the last one.
    if (!e.treeUpdateRunning()) {
        ++m_treeStopCounter;
        m_hooks.setStatus(2, QStringLiteral("Tree Update Stopped. <%1>sec.").arg(m_treeStopCounter));
    }
    if (m_treeStopCounter > 15) {
        m_treeStopCounter = 0;
        e.startTreeUpdate();
        e.log("TreeTimer restart ok.");
        m_hooks.setStatus(2, "Tree Update Restart.");
    }
    ++m_aliveCounter;
    // With aliveTime 30, every 30th tick starts a sweep; while the server is inactive, such a tick
    // only logs.
    if (m_aliveCounter >= m_state.settings.general.aliveTime) {
        m_aliveCounter = 0;
        if (m_state.server.isActive()) {
            // A sweep never cuts the one before short: the rows it still owes are
            // polled now, so every row is polled in every sweep.
            if (sweepInProgress())
                finishSweep();
            m_sweepPosition = 0;
            m_sweepTimer.start();
        } else {
            e.log("Server not active !!");
        }
    }
}

bool AliveSupervision::sweepInProgress() const
{
    // A position above 0 with the timer stopped also counts, as when stop() came mid-sweep, so the
    // next sweep first polls the rows left over.
    return m_sweepTimer.isActive() || m_sweepPosition > 0;
}

void AliveSupervision::finishSweep()
{
    while (m_sweepPosition < m_state.deviceTable.rowCount())
        pollRow(m_sweepPosition++);
    m_sweepPosition = 0;
}

void AliveSupervision::sweepTick()
{
    Engine &e = m_engine;
    m_sweepTimer.stop();
    const int rows = m_state.deviceTable.rowCount();
    // Also ends a sweep over an empty table, or over a table that shrank below the position, and
    // leaves the timer stopped.
    if (m_sweepPosition > rows - 1) {
        m_sweepPosition = 0;
        return;
    }
    // Row r is due 10 ms × r after the sweep's first tick. The timer never ticks
    // exactly every 10 ms, so each tick polls every row that is due by now (at
    // least one): a sweep takes 2 s however late the ticks come, and every row is
    // polled before the next sweep. A clock that went back starts the count again.
    const QDateTime now = e.clock().now();
    // Example with 100 rows: at position 0 the start is set to now. On a tick 35 ms later, lastDue
    // is 3, so rows 1 to 3 are polled. The do-while polls at least one row even when none is due
    // yet.
    if (m_sweepPosition == 0 || !m_sweepStart.isValid() || m_sweepStart > now)
        m_sweepStart = now.addMSecs(-qint64(m_sweepPosition) * SweepTickMs);
    const qint64 lastDue = std::min<qint64>(m_sweepStart.msecsTo(now) / SweepTickMs, rows - 1);
    do
        pollRow(m_sweepPosition++);
    while (m_sweepPosition <= lastDue);
    // Restarted even after the last row; the next tick finds the position past the end, resets it
    // and stops.
    m_sweepTimer.start();
}

void AliveSupervision::pollRow(int row)
{
    Engine &e = m_engine;
    const QString mac = m_state.deviceTable.cell(row, DeviceTable::Mac);
    // Fail-marked rows and rows with no MAC are not polled; a MAC with no socket record is
    // reported NO, and its miss is not counted.
    const bool skip = m_state.deviceTable.failMarked(row) || mac.isEmpty();
    const int index = skip ? -1 : m_state.sockets.find(mac);
    if (!skip && index < 0)
        bookkeeping(mac, "NO");
    if (skip || index < 0)
        return;
    // A cell that is not a number (a hand-edited file) counts as no misses.
    const int n = m_state.deviceTable.missCount(row) + 1;
    const TBindArray &record = m_state.sockets.at(index);
    if (!record.PeerIp.isEmpty()) {
        // A failed send reports NO, but the miss is still counted below.
        if (!m_state.sendQueue.queueRequest(record.PeerIp, record.PeerPort,
                                            RequestFrame::build(Command::AliveRequest, 0))) {
            bookkeeping(mac, "NO");
            e.log("except.. Alive Packe Send fail.");
        }
    } else {
        bookkeeping(mac, "NO");
        e.log("Alive Packet Send fail...");
    }
    // n is the stored miss count plus one. Stored counts 0 and 1 become 1 and 2; a stored 2 makes
    // this the third miss in a row, and the device fails.
    if (n < 3) {
        m_state.deviceTable.setMissCount(row, n);
    } else {
        bookkeeping(mac, "NO");
        m_state.eventLog.write(mac, "", "System Connect Failed");
        m_state.deviceTable.setMissCount(row, 3);
        // The failure was announced just now; marking it keeps the tree update
        // from announcing it a second time.
        m_state.deviceTable.setFailMark(row, true);
        e.log(QStringLiteral("Mac<%1>, Alive Send Cnt fail.<%2>").arg(mac).arg(n));
        wipeSocketRecord(index, mac);
    }
}

void AliveSupervision::wipeSocketRecord(int index, const QString &mac)
{
    // Only the first statistics window showing this MAC is asked to close.
    for (int slot = 0; slot < WindowSlots<StatisticsLink>::Size; ++slot) {
        StatisticsLink *window = m_state.statisticsSlots.at(slot);
        if (window && window->mac() == mac) {
            window->closeRequest();
            break;
        }
    }
    TBindArray &record = m_state.sockets.at(index);
    record.Mac.clear();
    record.PeerIp.clear();
    record.PeerPort = 0;
    record.UpPending = 0;
    record.DownAnnounced = 0;
}

void AliveSupervision::failureMarking(const QString &group, const QString &subGroup, const QString &mac,
                                      const QString &displayName)
{
    Engine &e = m_engine;
    const TreeNode *node = e.tree().findDevice(group, subGroup, displayName);
    // Acts only on a device whose tree icon is already the failed one.
    if (!node || node->imageIndex() != 5)
        return;
    const int row = m_state.deviceTable.findRowByMac(mac);
    if (row < 0)
        return;
    // The first marking plays the error sound; a device already marked only has its icon
    // refreshed.
    if (!m_state.deviceTable.failMarked(row)) {
        m_state.deviceTable.setFailMark(row, true);
        deviceStateMessage(mac, AliveState::LED_FAIL);
    } else {
        deviceStateMessage(mac, AliveState::LED_FAIL_REFRESH);
    }
    // The statistics window is matched by its exact caption, built from group, subgroup, display
    // name and the table's IP cell.
    if (m_state.sockets.find(mac) < 0)
        return;
    const QString caption = QStringLiteral("Statistics %1/%2(%3)")
                                .arg(group + '/' + subGroup, displayName,
                                     m_state.deviceTable.cell(row, DeviceTable::IP));
    for (int slot = 0; slot < WindowSlots<StatisticsLink>::Size; ++slot) {
        StatisticsLink *window = m_state.statisticsSlots.at(slot);
        if (window && window->caption() == caption) {
            if (window->isMinimized())
                window->restore();
            window->deviceFailed(mac);
            break;
        }
    }
}

void AliveSupervision::scopeAliveRequest(const QString &mac, int row)
{
    Engine &e = m_engine;
    e.log(QStringLiteral("msgAliveSend row<%1>, Mac<%2>").arg(row).arg(mac));
    // row is used directly as the socket record index and is accepted from 0 to 200; anything
    // outside that reports the device NO.
    if (row < 0 || row > 200) {
        bookkeeping(mac, "NO");
        e.log("except.. Scope Alive Packe Send fail.");
        return;
    }
    const TBindArray &record = m_state.sockets.at(row);
    if (record.PeerIp.isEmpty()) {
        bookkeeping(mac, "NO");
        e.log("Scope..Alive Packet Send fail...");
        return;
    }
    if (!m_state.sendQueue.queueRequest(record.PeerIp, record.PeerPort,
                                        RequestFrame::build(Command::AliveRequest, 0))) {
        bookkeeping(mac, "NO");
        e.log("except.. Scope Alive Packe Send fail.");
        return;
    }
    e.log(QStringLiteral("Scope..Alive Packet Send CMD=<88>, Index<%1>, Mac<%2>, IP<%3>,Port<%4> ")
              .arg(row)
              .arg(mac, record.PeerIp)
              .arg(record.PeerPort));
}
