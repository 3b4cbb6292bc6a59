/*
 * Tests FoundDevicesModel, a 12-column table of devices that answered a search, with one row per
 * MAC. append adds a row unless that MAC is already listed; rowOf finds a row through an index,
 * and clear empties the table and the index. Texts are cut to the width of their columns. Only the
 * name and address cells can be edited, and Apply is a check box of its own. markApplied copies
 * the current IP into the Applied IP column and unticks Apply.
 */
#include "tool/models/FoundDevicesModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {
DeviceAnnouncement announced(int n, const QString &name = "Line")
{
    return DeviceAnnouncement{QStringLiteral("00-1A-2B-3C-%1-%2")
                                  .arg((n >> 8) & 0xFF, 2, 16, QChar('0'))
                                  .arg(n & 0xFF, 2, 16, QChar('0'))
                                  .toUpper(),
                              QStringLiteral("127.0.%1.%2").arg((n >> 8) & 0xFF).arg(n & 0xFF),
                              "127.0.0.1",
                              "255.0.0.0",
                              name,
                              "127.0.0.1",
                              "2.1.07b",
                              "CB-4100 Quad Server Extra"};
}

using M = FoundDevicesModel;
} // namespace

TEST(FoundDevicesModel, ARowHoldsTheAnnouncementCutToItsColumns)
{
    M model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A 40-character name keeps 32 characters, and the model text keeps 16 of its 20.
    ASSERT_TRUE(model.append(announced(1, QString(40, 'n'))));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 12);
    struct Case { int column; QString text; };
    const Case cases[] = {
        {M::ColModel, "CB-4100 Quad Ser"}, // 16 of 20
        {M::ColMac, "00-1A-2B-3C-00-01"},
        {M::ColVersion, "2.1.07b"},
        {M::ColName, QString(32, 'n')}, // 32 of 40
        {M::ColIp, "127.0.0.1"},
        {M::ColMask, "255.0.0.0"},
        {M::ColGateway, "127.0.0.1"},
        {M::ColCorvanelIp, "127.0.0.1"},
        {M::ColApply, ""},
        {M::ColColumn0, ""},
        {M::ColColumn1, ""},
        {M::ColAppliedIp, "127.0.0.1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(model.text(0, c.column), c.text) << M::title(c.column).toStdString();
        EXPECT_EQ(model.data(model.index(0, c.column)).toString(), c.text) << M::title(c.column).toStdString();
    }
    // Apply shows no text and starts unchecked.
    EXPECT_EQ(model.data(model.index(0, M::ColApply), Qt::CheckStateRole), QVariant(Qt::Unchecked));
    EXPECT_EQ(model.headerData(M::ColCorvanelIp, Qt::Horizontal).toString(), "Corvanel IP");
    EXPECT_EQ(model.headerData(M::ColAppliedIp, Qt::Horizontal).toString(), "Column2");
}

TEST(FoundDevicesModel, EachMacIsListedOnceAndFoundThroughTheIndex)
{
    M model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    EXPECT_TRUE(model.append(announced(1)));
    EXPECT_TRUE(model.append(announced(2)));
    // A second announcement for a listed MAC is refused: the first row keeps its name and no row
    // is inserted.
    EXPECT_FALSE(model.append(announced(1, "second copy")));
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(model.text(0, M::ColName), "Line");
    EXPECT_EQ(model.rowOf("00-1A-2B-3C-00-02"), 1);
    EXPECT_EQ(model.rowOf("00-1A-2B-3C-00-09"), -1);

    // clear empties the MAC index too, so a later search can list the same devices again.
    model.clear();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.rowOf("00-1A-2B-3C-00-01"), -1);
    EXPECT_TRUE(model.append(announced(2))); // a new search lists it again
    EXPECT_EQ(model.rowOf("00-1A-2B-3C-00-02"), 0);
}

TEST(FoundDevicesModel, OnlyNameAddressesAndApplyCanBeChanged)
{
    M model;
    model.append(announced(1));
    struct Case { int column; Qt::ItemFlags flags; };
    const Qt::ItemFlags plain = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Case cases[] = {
        {M::ColModel, plain},
        {M::ColMac, plain},
        {M::ColVersion, plain},
        {M::ColName, plain | Qt::ItemIsEditable},
        {M::ColIp, plain | Qt::ItemIsEditable},
        {M::ColMask, plain | Qt::ItemIsEditable},
        {M::ColGateway, plain | Qt::ItemIsEditable},
        {M::ColCorvanelIp, plain | Qt::ItemIsEditable},
        {M::ColApply, plain | Qt::ItemIsUserCheckable},
        {M::ColColumn0, plain},
        {M::ColColumn1, plain},
        {M::ColAppliedIp, plain},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(model.flags(model.index(0, c.column)), c.flags) << M::title(c.column).toStdString();
        // A text write succeeds only on editable text columns. Apply changes only through the
        // check-state role, and the read-only cells keep their values.
        const bool changes = model.setData(model.index(0, c.column), "x");
        EXPECT_EQ(changes, c.column != M::ColApply && bool(c.flags & Qt::ItemIsEditable))
            << M::title(c.column).toStdString();
    }
    EXPECT_EQ(model.text(0, M::ColModel), "CB-4100 Quad Ser");
    EXPECT_EQ(model.text(0, M::ColAppliedIp), "127.0.0.1");
}

TEST(FoundDevicesModel, EditsChangeTheirCellAndApplyIsItsOwnBox)
{
    M model;
    model.append(announced(1));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The IP is stored as typed, leading zeros included; the model does not normalise it.
    EXPECT_TRUE(model.setData(model.index(0, M::ColIp), "127.000.000.050"));
    EXPECT_EQ(model.text(0, M::ColIp), "127.000.000.050");
    EXPECT_FALSE(model.applyTicked(0)); // the window ticks Apply, not the model
    EXPECT_EQ(changed.size(), 1);
    // Writing the same text emits no dataChanged.
    model.setText(0, M::ColIp, "127.000.000.050"); // the same text: no change
    EXPECT_EQ(changed.size(), 1);

    EXPECT_TRUE(model.setData(model.index(0, M::ColApply), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.applyTicked(0));
    EXPECT_EQ(model.data(model.index(0, M::ColApply), Qt::CheckStateRole), QVariant(Qt::Checked));
    model.setText(0, M::ColIp, "127.0.0.50");
    // The Applied IP comes from the IP cell as it stands when markApplied runs, and Apply is
    // unticked.
    model.markApplied(0);
    EXPECT_FALSE(model.applyTicked(0));
    EXPECT_EQ(model.device(0).appliedIp, "127.0.0.50");
}
