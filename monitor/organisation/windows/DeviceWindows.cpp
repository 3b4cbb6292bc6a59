/*
 * Opens, finds and closes the device list and statistics MDI windows. A window is found again by
 * its exact caption, so opening it a second time raises the existing one. A new window first needs
 * a slot from the engine and is deleted with a warning when no slot is free. A device list window
 * is captioned "group/sub group" and a statistics window by statisticsCaption, so the openers and
 * childWithCaption rely on these texts matching.
 */
#include "monitor/organisation/windows/DeviceWindows.h"

#include "common/Prompter.h"
#include "monitor/core/Engine.h"
#include "monitor/diagnostics/windows/TstatisticsFrm.h"
#include "monitor/organisation/TreeNode.h"
#include "monitor/organisation/windows/TdeviceViewFrm.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QMdiArea>
#include <QMdiSubWindow>

DeviceWindows::DeviceWindows(Engine &engine, QMdiArea &area, Launcher &launcher, QObject *parent)
    : QObject(parent), m_engine(engine), m_area(area), m_launcher(launcher)
{
}

QString DeviceWindows::statisticsCaption(const QString &group, const QString &subGroup, const QString &label,
                                         const QString &address)
{
    return QStringLiteral("Statistics %1/%2(%3)").arg(group + "/" + subGroup, label, address);
}

QMdiSubWindow *DeviceWindows::childWithCaption(const QString &caption) const
{
    // The first child with an exactly equal title wins.
    for (QMdiSubWindow *child : m_area.subWindowList())
        if (child->windowTitle() == caption)
            return child;
    return nullptr;
}

void DeviceWindows::bringForward(QMdiSubWindow *sub)
{
    if (sub->isMinimized())
        sub->showNormal();
    sub->show();
    sub->raise();
    sub->mdiArea()->setActiveSubWindow(sub);
}

QMdiSubWindow *DeviceWindows::addChild(QWidget *widget, const QString &caption)
{
    widget->setWindowTitle(caption);
    QMdiSubWindow *sub = m_area.addSubWindow(widget);
    // The sub window deletes itself, and with it the widget it holds, when closed.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(caption);
    sub->resize(widget->size());
    sub->show();
    return sub;
}

void DeviceWindows::openDeviceList(TreeNode *subGroup)
{
    // Only a level-1 node is a sub group; anything else, including null, is ignored.
    if (subGroup && subGroup->level() == 1) {
        const QString caption = subGroup->parent()->text() + "/" + subGroup->text();
        if (QMdiSubWindow *open = childWithCaption(caption)) {
            bringForward(open);
        } else {
            auto *window = new TdeviceViewFrm(m_engine, *this, m_launcher);
            const int slot = m_engine.openDeviceListSlot(window);
            // A negative slot means every device list slot is taken; the window was never added to
            // the area, so it is deleted here.
            if (slot < 0) {
                delete window;
                m_engine.prompter().message(Prompter::Box::Warning, tooManyWindowsText());
            } else {
                window->setNodes(subGroup->parent(), subGroup, slot);
                addChild(window, caption);
            }
        }
    }
}

bool DeviceWindows::openStatistics(const QString &group, const QString &subGroup, const QString &label,
                                   const QString &mac, const QString &address, bool fromList)
{
    const int record = m_engine.sockets().find(mac);
    // The socket record is checked before the caption, so an unknown MAC is refused even when its
    // window is already open.
    if (record < 0) {
        m_engine.prompter().message(Prompter::Box::Warning, "device connect info not found. try again.");
        return false;
    }
    const QString caption = statisticsCaption(group, subGroup, label, address);
    if (QMdiSubWindow *open = childWithCaption(caption)) {
        bringForward(open);
        return true;
    }
    auto *window = new TstatisticsFrm(m_engine);
    const int slot = m_engine.openStatisticsSlot(window);
    if (slot < 0) {
        delete window;
        m_engine.prompter().message(Prompter::Box::Warning, tooManyWindowsText());
        return false;
    }
    window->DeviceSlot = record;
    window->DeviceLabel = label;
    window->Mac = mac;
    addChild(window, caption);
    if (fromList)
        m_engine.log(QStringLiteral("statistics window create ok. index<%1>,mac<%2>,newPos<%3>")
                         .arg(record)
                         .arg(mac)
                         .arg(slot));
    emit statisticsOpened(window);
    return true;
}

void DeviceWindows::openStatisticsFromTree(TreeNode *device)
{
    if (!device || !device->isDevice())
        return;
    const QString group = device->parent()->parent()->text();
    const QString subGroup = device->parent()->text();
    const DeviceTable &table = m_engine.deviceTable();
    // A node whose label has no device table row opens nothing and shows no message.
    if (const int row = table.findRowByLabel(group, subGroup, device->text()); row >= 0)
        openStatistics(group, subGroup, device->text(), table.cell(row, DeviceTable::Mac),
                       table.cell(row, DeviceTable::IP), false);
}

bool DeviceWindows::closeStatisticsOf(const QString &mac)
{
    // With no MDI children the slots are not searched and the result is false.
    if (m_area.subWindowList().isEmpty())
        return false;
    // Only the first slot holding this MAC gets the close request.
    for (int i = 0; i < WindowSlots<StatisticsLink>::Size; ++i) {
        StatisticsLink *window = m_engine.statisticsSlots().at(i);
        if (window && window->mac() == mac) {
            window->closeRequest();
            return true;
        }
    }
    return false;
}
