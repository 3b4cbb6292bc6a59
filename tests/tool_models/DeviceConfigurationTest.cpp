/*
 * Tests DeviceConfiguration, which holds a device's network record and two per-port grids,
 * operations and serials. It also tracks which ConfigurationExchange groups have changed.
 * takeNetwork sets the number of grid rows from the port count, and takeOperation and takeSerial
 * then fill a row by port index. A partly read record fills only the values read.
 * settingsFile(mac) writes everything back as a SettingsFile, and loadFile reads one in whole, in
 * part, or not at all. Differing network texts and grid edits mark their group. Filling ports from
 * a device and picking a network choice mark nothing. A file read in whole or in part marks every
 * group.
 */
#include "tool/models/DeviceConfiguration.h"

#include "tests/support/TempDir.h"
#include "tests/support/TwoPortSettings.h"
#include "tool/protocol/CodecError.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {
const char *const Mac = "02-CB-00-00-00-07";
using G = ConfigurationExchange::Group;
using Op = PortOperationModel;
using Ser = PortSerialModel;

// A configuration filled as the dialog fills it from a device's answers.
void fillFrom(DeviceConfiguration &c, const SettingsFile &f)
{
    // The network record comes first because its port count creates the grid rows that the port
    // records then fill.
    c.takeNetwork(f.network);
    for (const auto &r : f.operations)
        c.takeOperation(r);
    for (const auto &r : f.serials)
        c.takeSerial(r);
}
} // namespace

TEST(DeviceConfiguration, StartsAsTheEmptyDialogShowsIt)
{
    // A new configuration has no ports and no change marks; its bridge choice is -1, where
    // networkType and telnet start at 0.
    DeviceConfiguration c;
    EXPECT_EQ(c.portCount(), 0);
    EXPECT_EQ(c.deviceByte(), 0);
    EXPECT_FALSE(c.lanPort());
    EXPECT_EQ(c.network().networkType, 0); // "Static IP"
    EXPECT_EQ(c.network().telnet, 0);      // "Disable"
    EXPECT_EQ(c.network().bridge, -1);     // no choice
    EXPECT_FALSE(c.changed());
    EXPECT_EQ(c.operations().rowCount(), 0);
    EXPECT_EQ(c.serials().rowCount(), 0);
}

TEST(DeviceConfiguration, WhatItHoldsIsWhatApplyAndExportWrite)
{
    const SettingsFile f = twoPortSettings(Mac);
    DeviceConfiguration c;
    fillFrom(c, f);
    EXPECT_EQ(c.portCount(), 2);
    EXPECT_EQ(c.deviceByte(), 0x77);
    // Built byte for byte the same as the file it was filled from, so nothing is lost or added on
    // the way through.
    EXPECT_EQ(c.settingsFile(Mac).build(), f.build());
    // For another device: the same values under its MAC address.
    SettingsFile other = f;
    // setMac changes only the MAC; every other byte stays the same, as the comparison with `other`
    // shows.
    other.setMac("00-11-22-33-44-55");
    EXPECT_EQ(c.settingsFile("00-11-22-33-44-55").build(), other.build());
}

TEST(DeviceConfiguration, ANetworkRecordMarksAChangeOnlyWhereATextDiffers)
{
    const SettingsFile f = twoPortSettings(Mac);
    DeviceConfiguration c;
    QSignalSpy taken(&c, &DeviceConfiguration::networkTaken);
    // Starting from empty texts, each non-empty text differs, so NetworkGroup is marked and
    // networkTaken is emitted once.
    c.takeNetwork(f.network); // every text was empty
    EXPECT_EQ(c.changed(), ConfigurationExchange::Groups(G::NetworkGroup));
    EXPECT_EQ(taken.size(), 1);
    // The marks are cleared so that the next fills are judged alone.
    c.setChanged({});
    NetworkRecord same = f.network;
    // Only the letter and a choice differ from the record already taken, so nothing is marked.
    same.letter = 'n';
    same.telnet = 1; // a choice is no text: filling it is no change
    c.takeNetwork(same);
    EXPECT_FALSE(c.changed());
    NetworkRecord renamed = f.network;
    renamed.name = "Renamed";
    c.takeNetwork(renamed);
    EXPECT_TRUE(c.isChanged(G::NetworkGroup));
}

TEST(DeviceConfiguration, AChoiceBeyondItsListIsShownAsNoChoiceAndWrittenAs0xFF)
{
    NetworkRecord r = twoPortSettings(Mac).network;
    // Out-of-range values in three choices; each must show as -1 and be written as 0xFF.
    r.networkType = 7;
    r.ssh = 2;
    r.bridge = 200;
    // No ports means no grid rows, so the build below has no empty row to refuse.
    r.portCount = 0;
    DeviceConfiguration c;
    c.takeNetwork(r);
    EXPECT_EQ(c.network().networkType, -1);
    EXPECT_EQ(c.network().ssh, -1);
    EXPECT_EQ(c.network().bridge, -1);
    const QByteArray bytes = c.settingsFile(Mac).build();
    EXPECT_EQ(quint8(bytes[8]), 0xFF);
    EXPECT_EQ(quint8(bytes[64]), 0xFF);
    EXPECT_EQ(quint8(bytes[68]), 0xFF);
}

TEST(DeviceConfiguration, TheNetworkPageChangesTheRecord)
{
    DeviceConfiguration c;
    // Setting the text it already holds marks nothing.
    c.setNetworkText(&NetworkRecord::ip, "");
    EXPECT_FALSE(c.changed()); // the same text
    c.setNetworkText(&NetworkRecord::ip, "127.0.0.9");
    EXPECT_EQ(c.network().ip, "127.0.0.9");
    EXPECT_TRUE(c.isChanged(G::NetworkGroup));
    c.setChanged({});
    c.setNetworkChoice(&NetworkRecord::networkType, 1);
    EXPECT_EQ(c.network().networkType, 1);
    EXPECT_FALSE(c.changed()); // the page marks an operator's pick itself
}

TEST(DeviceConfiguration, ANetworkRecordGivesEachGridPortCountEmptyRows)
{
    DeviceConfiguration c;
    // Fatal model testers check the row insert and remove signals while the grids grow and shrink.
    QAbstractItemModelTester opTester(&c.operations(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester serTester(&c.serials(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    fillFrom(c, twoPortSettings(Mac));
    NetworkRecord three = twoPortSettings(Mac).network;
    three.portCount = 3;
    // Going from 2 to 3 ports leaves all three rows empty, including the two that held values.
    // takeNetwork rebuilds the rows rather than adding one.
    c.takeNetwork(three);
    ASSERT_EQ(c.operations().rowCount(), 3);
    ASSERT_EQ(c.serials().rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(c.operations().text(row, Op::OpNo), QString::number(row + 1));
        EXPECT_EQ(c.operations().text(row, Op::OpAlias), "");
        EXPECT_EQ(c.operations().text(row, Op::OpNodelay), "0");
        EXPECT_EQ(c.serials().text(row, Ser::SerBaudrate), "");
    }
    // An empty row is no number: Apply and Export stop there, as with an empty cell.
    try {
        // An empty row holds no number, so building throws CodecError at the first empty integer.
        c.settingsFile(Mac).build();
        ADD_FAILURE() << "an empty row was built";
    } catch (const CodecError &e) {
        EXPECT_EQ(e.text(), "'' is not a valid integer value");
    }
}

TEST(DeviceConfiguration, APortRecordFillsTheRowOfItsPortIndex)
{
    const SettingsFile f = twoPortSettings(Mac);
    DeviceConfiguration c;
    c.takeNetwork(f.network);
    // A filled row must emit exactly one dataChanged.
    QSignalSpy redrawn(&c.operations(), &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(c.takeOperation(f.operations[1]));
    EXPECT_EQ(redrawn.size(), 1);
    EXPECT_EQ(c.operations().text(1, Op::OpAlias), "P1");
    EXPECT_EQ(c.operations().text(1, Op::OpNodelay), "1");
    EXPECT_EQ(c.operations().data(c.operations().index(1, Op::OpNodelay), Qt::CheckStateRole), QVariant(Qt::Checked));
    EXPECT_EQ(c.operations().text(0, Op::OpAlias), ""); // still empty
    PortSerialRecord beyond = f.serials[0];
    // With two ports the rows are 0 and 1, so port index 2 has no row and the record is refused.
    beyond.portIndex = 2;
    EXPECT_FALSE(c.takeSerial(beyond)); // no row for it
    EXPECT_FALSE(c.changed().testFlag(G::OperationGroup)); // filling is no change
}

TEST(DeviceConfiguration, APartlyReadRecordFillsOnlyTheValuesReadBeforeTheBadByte)
{
    const SettingsFile f = twoPortSettings(Mac);
    struct Case {
        const char *what;
        PortOperationRecord partial; // as the reader leaves it when it stops
        QStringList row;             // Alias, Operation, Src Port, Type, Dest IP after the fill
    };
    // The other fields are left at their defaults. The `true` argument below makes takeOperation
    // fill only the values that were read, in row 0, and keep the rest from the earlier fill.
    PortOperationRecord atOperation; // the alias is read first
    atOperation.alias = "Xine 1";
    PortOperationRecord atType;
    atType.alias = "Yine 1";
    atType.operation = "UDP_Server";
    atType.sourcePort = "5000";
    const Case cases[] = {
        {"operation byte beyond its list", atOperation, {"Xine 1", "TCP_Server", "4001", "Data", "10.0.0.9"}},
        {"type byte beyond its list", atType, {"Yine 1", "UDP_Server", "5000", "Data", "10.0.0.9"}},
    };
    // In the first case only the alias is replaced. In the second the alias, operation and source
    // port are replaced, and the type and destination IP from the file stay.
    for (const auto &c : cases) {
        DeviceConfiguration config;
        fillFrom(config, f);
        EXPECT_TRUE(config.takeOperation(c.partial, true)) << c.what;
        QStringList row;
        for (int column : {Op::OpAlias, Op::OpOperation, Op::OpSrcPort, Op::OpType, Op::OpDestIp})
            row << config.operations().text(0, column);
        EXPECT_EQ(row, c.row) << c.what;
    }
    DeviceConfiguration config;
    fillFrom(config, f);
    PortSerialRecord atBaud; // stopped at the baud rate
    atBaud.portIndex = 1;
    atBaud.interface = "RS485E";
    // A partial serial record replaces the interface of row 1 and keeps its baud rate.
    config.takeSerial(atBaud, true);
    EXPECT_EQ(config.serials().text(1, Ser::SerInterface), "RS485E");
    EXPECT_EQ(config.serials().text(1, Ser::SerBaudrate), "9600"); // kept
}

TEST(DeviceConfiguration, EditsInTheGridsMarkTheirGroupWhenAValueChanges)
{
    DeviceConfiguration c;
    fillFrom(c, twoPortSettings(Mac));
    struct Case {
        const char *what;
        QAbstractItemModel *model;
        int column;
        QVariant value;
        int role;
        G group;
    };
    // Covers a text cell, a check box and a choice cell, each with the group it marks.
    const Case cases[] = {
        {"operation text", &c.operations(), Op::OpDestPort, "7000", Qt::EditRole, G::OperationGroup},
        {"no-delay box", &c.operations(), Op::OpNodelay, Qt::Unchecked, Qt::CheckStateRole, G::OperationGroup},
        {"serial choice", &c.serials(), Ser::SerParity, "Even", Qt::EditRole, G::SerialGroup},
    };
    for (const auto &e : cases) {
        c.setChanged({});
        const QModelIndex index = e.model->index(1, e.column);
        const QVariant before = index.data(e.role);
        // Writing back the value a cell already holds succeeds but marks no group.
        EXPECT_TRUE(e.model->setData(index, before, e.role)) << e.what;
        EXPECT_FALSE(c.changed()) << e.what << ": the same value is no change";
        EXPECT_TRUE(e.model->setData(index, e.value, e.role)) << e.what;
        EXPECT_EQ(c.changed(), ConfigurationExchange::Groups(e.group)) << e.what;
        EXPECT_EQ(index.data(e.role), e.value) << e.what;
    }
    // setData on the "No" column returns false.
    EXPECT_FALSE(c.operations().setData(c.operations().index(0, Op::OpNo), "9")); // "No" is read-only
    // Grid edits reach the file that settingsFile builds.
    const SettingsFile written = c.settingsFile(Mac);
    EXPECT_EQ(written.operations[1].destPort, "7000");
    EXPECT_FALSE(written.operations[1].noDelay);
    EXPECT_EQ(written.serials[1].parity, "Even");
}

TEST(DeviceConfiguration, ASettingsFileIsLoadedWholePartlyOrNotAtAll)
{
    TempDir dir;
    const SettingsFile f = twoPortSettings(Mac);
    QByteArray badChoice = f.build();
    // Value 13 is beyond the list for that byte, so the read stops there with a partial result.
    badChoice[81 + 41 + 9] = char(13); // the operation of port 2, beyond its list
    dir.write("whole.tvq", f.build());
    dir.write("bad.tvq", badChoice);
    // Cut to 100 bytes, too short to read anything.
    dir.write("short.tvq", f.build().left(100));
    struct Case {
        const char *file;
        DeviceConfiguration::Loaded loaded;
        bool errorShown;
        int ports;
    };
    const Case cases[] = {
        {"whole.tvq", DeviceConfiguration::Loaded::Whole, false, 2},
        {"bad.tvq", DeviceConfiguration::Loaded::Partly, true, 2},
        {"short.tvq", DeviceConfiguration::Loaded::Nothing, true, 0},
        {"missing.tvq", DeviceConfiguration::Loaded::Nothing, true, 0},
    };
    for (const auto &e : cases) {
        DeviceConfiguration c;
        QString error;
        // Only Whole leaves the error empty, and Nothing leaves the port count at 0.
        EXPECT_EQ(c.loadFile(dir.file(e.file), error), e.loaded) << e.file;
        EXPECT_EQ(!error.isEmpty(), e.errorShown) << e.file << ": " << error.toStdString();
        EXPECT_EQ(c.portCount(), e.ports) << e.file;
        const bool read = e.loaded != DeviceConfiguration::Loaded::Nothing;
        // Anything read, even in part, marks every group, so Apply has all of it to send.
        EXPECT_EQ(c.changed(), read ? ConfigurationExchange::AllGroups : ConfigurationExchange::Groups()) << e.file;
    }
    DeviceConfiguration c;
    QString error;
    c.loadFile(dir.file("bad.tvq"), error);
    // The error names the bad value. Values before the bad byte are kept, the operation it held
    // stays empty, and the serial records after it are never read.
    EXPECT_EQ(error, "List index out of bounds (13)");
    EXPECT_EQ(c.operations().text(0, Op::OpAlias), "P0");
    EXPECT_EQ(c.operations().text(1, Op::OpAlias), "P1"); // read before the bad byte
    EXPECT_EQ(c.operations().text(1, Op::OpOperation), "");
    EXPECT_EQ(c.serials().text(0, Ser::SerBaudrate), ""); // never reached
}
