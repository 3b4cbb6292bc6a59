#include "tests/monitor_windows/DeviceWindowsFixture.h"
#include "monitor/organisation/DeviceTreeModel.h"

#include <QIdentityProxyModel>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace {

// Texts from devices that hold a direction mark are shown with the mark written out,
// wherever they appear: the tree, the device list and the configuration window.
class HiddenMarks : public DeviceWindowsTest {
protected:
    const QString rlo = QString(QChar(0x202E));
    // What a view draws for an index: its delegate's text for the display role.
    static QString shownText(const QAbstractItemView *view, const QModelIndex &index)
    {
        auto *delegate = qobject_cast<QStyledItemDelegate *>(view->itemDelegateForIndex(index));
        return delegate ? delegate->displayText(index.data(), QLocale()) : index.data().toString();
    }
};

TEST_F(HiddenMarks, TheTreeShowsALabelWithItsMarksWrittenOut)
{
    // A label made before names were cleaned, as an older tree file may hold it.
    addDevice({.label = "Boiler" + rlo + "gpj.exe<0011223344AA>", .mac = "0011223344AA"});
    const TreeNode *node = monitor->tree().findDevice("Plant A", "Line 1", "Boiler" + rlo + "gpj.exe<0011223344AA>");
    ASSERT_TRUE(node) << "the tree keeps the label";
    auto *shown = qobject_cast<QIdentityProxyModel *>(window->sTreeView1->model());
    ASSERT_TRUE(shown);
    const QModelIndex device = shown->mapFromSource(monitor->tree().indexFromNode(node));
    ASSERT_TRUE(device.isValid());
    EXPECT_EQ(device.data().toString().toStdString(), "Boiler<U+202E>gpj.exe<0011223344AA>");
    EXPECT_EQ(device.data(Qt::ToolTipRole).toString().toStdString(), "Boiler<U+202E>gpj.exe<0011223344AA>");
}

TEST_F(HiddenMarks, TheDeviceListAndTheConfigurationWindowShowTheMarksWrittenOut)
{
    const Device boiler{.label = "Boiler" + rlo + "gpj.exe<0011223344AA>", .mac = "0011223344AA", .ip = "127.0.0.7"};
    addDevice(boiler);
    window->commands().showDeviceList(subGroupNode());
    auto *list = child<TdeviceViewFrm>("Plant A/Line 1");
    ASSERT_TRUE(list);
    list->Timer1Timer();
    ASSERT_EQ(list->sListView1->topLevelItemCount(), 1);
    const QModelIndex name = list->sListView1->model()->index(0, TdeviceViewFrm::NameColumn);
    EXPECT_EQ(shownText(list->sListView1, name).toStdString(), "Boiler<U+202E>gpj.exe<0011223344AA>");
    EXPECT_EQ(name.data().toString(), boiler.label) << "the list keeps the label it compares";

    configuration->showFor("Configuration Plant A/Line 1", boiler.mac);
    configuration->deviceInfoArrived(("Ports=1;Name=Boiler" + rlo + "gpj.exe").toUtf8());
    EXPECT_EQ(configuration->sRichEdit1->toPlainText().toStdString(), "Ports=1\nName=Boiler<U+202E>gpj.exe");
    configuration->portConfigArrived("No=1;Name=P" + rlo + "1");
    const QModelIndex port = configuration->AdvStringGrid1->model()->index(0, 1);
    EXPECT_EQ(shownText(configuration->AdvStringGrid1, port).toStdString(), "P<U+202E>1");
    configuration->hide();
}

} // namespace
