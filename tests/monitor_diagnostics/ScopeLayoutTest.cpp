/*
 * Checks how ScopeLayout places transmitted and received hex text on a grid of rows, Tx text on
 * even rows and Rx text on odd rows, with each run of one direction shifted to start where the
 * other direction's run ended. Items go in through push, are laid out by displayAll or displayOne,
 * and are read back through row, the public row and pending fields, takeChanges and the
 * captureLine callback. The table-driven cases pin the alignment and wrapping rules. The separate
 * tests cover capacity rounding, reset, the restart near row 2980, and that a capture keeps every
 * character across restarts.
 */
#include "monitor/diagnostics/ScopeLayout.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>

namespace {
// n bytes of hex text: 00 01 02 ... as upper-case pairs.
QString hex(int bytes, int first = 0)
{
    // Masking with 0xFF wraps values past FF, so long runs repeat pairs but still give exactly two
    // characters a byte.
    QString s;
    for (int i = 0; i < bytes; ++i)
        s += QStringLiteral("%1").arg((first + i) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return s;
}
QString spaces(int n) { return QString(n, QLatin1Char(' ')); }

struct RowText {
    int row;
    QString text;
};

// One table row: the expected text of each listed row once every item is displayed, the final Tx
// and Rx row indices, the text still pending on those rows, and the last direction, which the
// cases give as 2 after a Tx item and 1 after an Rx item.
struct LayoutCase {
    const char *name;
    int capacity;
    QStringList items;
    QList<RowText> rows; // every row not named here is empty
    int txRow;
    int rxRow;
    QString txPending;
    QString rxPending;
    int lastDirection;
};

// gtest calls this to print a failing parameter, so a failure names the case instead of dumping
// the struct.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class ScopeLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ScopeLayoutCases, LaysOutAsTheOperatorReadsIt)
{
    const LayoutCase &c = GetParam();
    ScopeLayout layout;
    layout.setRowCapacity(c.capacity);
    for (const QString &item : c.items)
        layout.push(item);
    // displayAll returns how many items it took, dropped ones included: the unknown-prefix case
    // expects 2 for its two items.
    EXPECT_EQ(layout.displayAll(), c.items.size());
    EXPECT_EQ(layout.queued(), 0);
    // Every row the case does not list must be empty, across the whole grid.
    for (int r = 0; r < ScopeLayout::RowCount; ++r) {
        QString expected;
        for (const RowText &rt : c.rows)
            if (rt.row == r)
                expected = rt.text;
        EXPECT_EQ(layout.row(r), expected) << "row " << r;
    }
    EXPECT_EQ(layout.TxRow, c.txRow);
    EXPECT_EQ(layout.RxRow, c.rxRow);
    EXPECT_EQ(layout.TxPending, c.txPending);
    EXPECT_EQ(layout.RxPending, c.rxPending);
    EXPECT_EQ(layout.LastDirection, c.lastDirection);
}

// Widths the alignment cases add up: tx10 is 20 characters, rx4 is 8, tx2 is 4 and tx3 is 6.
const QString tx10 = hex(10), rx4 = hex(4, 0x40), tx2 = hex(2, 0x80), tx3 = hex(3, 0x90);

// In the third case, Tx continues on row 0 after its 20 characters plus 8 spaces, the width of the
// 4-byte Rx run, so tx2 starts at column 28. In the fifth case, the second Rx item is padded by 10
// spaces for the 2 + 3 byte Tx run. At capacity 80 (40 bytes), an exact fill moves TxRow from 0 to
// 2 and leaves nothing pending, while 45 Rx bytes wrap onto rows 1 and 3 with their last 10
// characters pending.
INSTANTIATE_TEST_SUITE_P(
    Examples, ScopeLayoutCases,
    ::testing::Values(
        LayoutCase{"TxOf10BytesFillsTwentyCharacters", 80, {"TX:" + tx10}, {{0, tx10}}, 0, 1, tx10, "", 2},
        LayoutCase{"RxAfterTxStandsAfterTheRequest", 80, {"TX:" + tx10, "RX:" + rx4},
                   {{0, tx10}, {1, spaces(20) + rx4}}, 0, 1, tx10, spaces(20) + rx4, 1},
        LayoutCase{"TxAfterRxContinuesAfterTheReplyRun", 80, {"TX:" + tx10, "RX:" + rx4, "TX:" + tx2},
                   {{0, tx10 + spaces(8) + tx2}, {1, spaces(20) + rx4}}, 0, 1, tx10 + spaces(8) + tx2,
                   spaces(20) + rx4, 2},
        LayoutCase{"TxRightAfterTxIsAppendedWithoutSpaces", 80,
                   {"TX:" + tx10, "RX:" + rx4, "TX:" + tx2, "TX:" + tx3},
                   {{0, tx10 + spaces(8) + tx2 + tx3}, {1, spaces(20) + rx4}}, 0, 1,
                   tx10 + spaces(8) + tx2 + tx3, spaces(20) + rx4, 2},
        LayoutCase{"RunOfTheSameDirectionForgetsTheOtherRun", 80,
                   {"TX:" + tx10, "RX:" + rx4, "TX:" + tx2, "TX:" + tx3, "RX:" + rx4},
                   // The Rx item is shifted by the whole Tx run (2 + 3 bytes), not by the row.
                   {{0, tx10 + spaces(8) + tx2 + tx3}, {1, spaces(20) + rx4 + spaces(10) + rx4}}, 0, 1,
                   tx10 + spaces(8) + tx2 + tx3, spaces(20) + rx4 + spaces(10) + rx4, 1},
        LayoutCase{"ExactFillMovesDownAndLeavesNothingPending", 80, {"TX:" + hex(40)},
                   {{0, hex(40)}}, 2, 1, "", "", 2},
        LayoutCase{"LongTextWrapsOnItsOwnRows", 80, {"RX:" + hex(45)},
                   {{1, hex(40)}, {3, hex(45).mid(80)}}, 0, 3, "", hex(45).mid(80), 1},
        LayoutCase{"PendingTextIsRewrittenWithTheNewData", 8, {"TX:" + hex(3), "TX:" + hex(3, 3)},
                   {{0, hex(4)}, {2, hex(2, 4)}}, 2, 1, hex(2, 4), "", 2},
        LayoutCase{"CapacityBelowTwoIsTakenAsTwo", 0, {"TX:" + hex(2)},
                   {{0, hex(1)}, {2, hex(1, 1)}}, 4, 1, "", "", 2},
        // Two characters a byte: an odd capacity would put "0D0" on one row and "A"
        // on the next. It is rounded down to whole bytes.
        LayoutCase{"AnOddCapacityKeepsEveryByteOnOneRow", 5, {"TX:0D0A0D"}, {{0, "0D0A"}, {2, "0D"}}, 2, 1, "0D", "", 2},
        LayoutCase{"ACapacityOfThreeHoldsOneByte", 3, {"RX:0D0A"}, {{1, "0D"}, {3, "0A"}}, 0, 5, "", "", 1},
        LayoutCase{"AnOddCapacityKeepsAsciiCharactersWithTheirSpace", 7, {"TX:A . B C "},
                   {{0, "A . B "}, {2, "C "}}, 2, 1, "C ", "", 2},
        LayoutCase{"UnknownItemsAreDropped", 80, {"XX:4142", "TX:41"}, {{0, "41"}}, 0, 1, "41", "", 2}),
    [](const auto &info) { return std::string(info.param.name); });

// asciiForm reads pairs of hex digits and writes each byte as a character plus a space, or a dot
// plus a space where the case expects it unprintable, so a row holds the same number of bytes in
// either form. item takes TX: or RX: from its first argument and converts only when its third
// argument is true.
TEST(ScopeLayout, AsciiFormTakesTwoCharactersPerByte)
{
    EXPECT_EQ(ScopeLayout::asciiForm("410D42"), "A . B ");
    EXPECT_EQ(ScopeLayout::asciiForm("207E7F1F"), "  ~ . . ");
    EXPECT_EQ(ScopeLayout::item(true, "410D42", true), "TX:A . B ");
    EXPECT_EQ(ScopeLayout::item(false, "410D42", false), "RX:410D42");
    EXPECT_EQ(ScopeLayout::asciiForm("4"), "") << "a lone digit is not a byte";
}

TEST(ScopeLayout, ResetKeepsTheLastDirection)
{
    ScopeLayout layout;
    layout.setRowCapacity(80);
    layout.push("TX:" + hex(10));
    layout.push("RX:" + hex(4));
    layout.displayAll();
    // reset clears the rows and the Tx run length but leaves LastDirection at Rx, as the next
    // three checks expect.
    layout.reset();
    EXPECT_EQ(layout.row(0), "");
    EXPECT_EQ(layout.row(1), "");
    EXPECT_EQ(layout.LastDirection, ScopeLayout::RxDirection);
    EXPECT_EQ(layout.TxBurst, 0);
    // After the reset nothing is left to align with.
    layout.push("TX:41");
    layout.displayAll();
    // The item sits at column 0, with no padding for the 8-character Rx run from before the reset.
    EXPECT_EQ(layout.row(0), "41");
}

TEST(ScopeLayout, RestartsAtRow2980AndTheCaptureGoesOn)
{
    ScopeLayout layout;
    layout.setRowCapacity(4);
    QList<QPair<int, QString>> captured;
    layout.captureLine = [&](int row, const QString &text) { captured.append({row, text}); };
    // Each item fills one Tx row exactly: 1490 items bring TxRow to 2980.
    for (int i = 0; i < 1489; ++i)
        layout.push("TX:" + hex(2, i));
    layout.displayAll();
    // Capacity 4 is two bytes, so each hex(2, i) item fills one Tx row and moves TxRow on by 2.
    // After 1489 items TxRow stands at 2978, and the last item is on row 2976.
    EXPECT_EQ(layout.TxRow, 2978);
    EXPECT_EQ(layout.row(2976), hex(2, 1488));
    layout.push("TX:" + hex(2, 1489));
    layout.displayAll();
    // The 1490th item completes row 2978. Reaching row 2980 restarts the grid, which sends TxRow
    // back to 0 and RxRow to 1 and clears row 2978, yet captureLine has already received that row.
    EXPECT_EQ(layout.TxRow, 0) << "the display restarted at the top";
    EXPECT_EQ(layout.RxRow, 1);
    EXPECT_EQ(layout.row(2978), "");
    ASSERT_EQ(captured.size(), 1490);
    EXPECT_EQ(captured.last(), (QPair<int, QString>{2978, hex(2, 1489)}));
    // After the restart, captured rows are numbered from 0 again, so a row number alone does not
    // identify a capture entry.
    layout.push("TX:" + hex(2, 7));
    layout.displayAll();
    ASSERT_EQ(captured.size(), 1491);
    EXPECT_EQ(captured.last(), (QPair<int, QString>{0, hex(2, 7)})) << "row numbers repeat after the restart";
}

TEST(ScopeLayout, TheRowCapacityIsAlwaysWholeBytes)
{
    // The kept capacity is the asked one rounded down to an even number, with a minimum of 2: 137
    // becomes 136 and 3 becomes 2.
    for (const auto &[asked, kept] : {std::pair{0, 2}, {1, 2}, {2, 2}, {3, 2}, {80, 80}, {81, 80}, {137, 136}}) {
        ScopeLayout layout;
        layout.setRowCapacity(asked);
        EXPECT_EQ(layout.rowCapacity(), kept) << asked;
    }
}

// Whatever the restarts at row 2980, a capture holds every byte the device sent: the
// rows completed, the unfinished rows at each restart, and the current rows at the
// end (what Capture stop adds).
TEST(ScopeLayout, ACaptureHoldsEveryByteAcrossRestarts)
{
    const struct {
        const char *name;
        int capacity;
        QStringList items;
    } cases[] = {
        {"1,500 datagrams of 100 bytes, both directions",
         80,
         [] {
             QStringList items;
             for (int i = 0; i < 1500; ++i)
                 items << (i % 2 ? "RX:" : "TX:") + hex(100, i);
             return items;
         }()},
        {"one datagram of 1,400 bytes near row 2970",
         80,
         [] {
             QStringList items;
             for (int i = 0; i < 1485; ++i) // 1485 full Tx rows: Tx at row 2970
                 items << "TX:" + hex(40, i);
             // TxRow stands at 2970 at this point. The 1,400-byte item is 2,800 characters, which
             // needs 35 Tx rows and so 70 row indices, far past the restart row.
             items << "TX:" + hex(5) << "RX:" + hex(3) << "TX:" + hex(1400, 7);
             return items;
         }()},
        {"a restart before an item that would not fit",
         4,
         [] {
             QStringList items;
             // Each two-byte Rx item fills one Rx row at capacity 4, so after 1480 items RxRow is
             // 2961. The closing 40-byte Rx item then needs 20 more Rx rows.
             for (int i = 0; i < 1480; ++i)
                 items << "RX:" + hex(2, i);
             items << "RX:41" << "TX:01" << "RX:" + hex(40);
             return items;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopeLayout layout;
        layout.setRowCapacity(c.capacity);
        QString captured;
        layout.captureLine = [&](int, const QString &text) { captured += text; };
        qsizetype sent = 0;
        int restarts = 0;
        // Discards whatever changes are recorded before the first item, so each count below
        // reflects one item only.
        layout.takeChanges();
        for (const QString &item : c.items) {
            // sent counts hex characters after the three-character prefix. The final check strips
            // spaces from the capture, so alignment padding does not count.
            sent += item.size() - 3;
            layout.push(item);
            // displayOne lays out only the item just pushed, so the following takeChanges shows
            // whether that item set all, which the test counts as a restart.
            layout.displayOne();
            restarts += layout.takeChanges().all ? 1 : 0;
        }
        EXPECT_GE(restarts, 1) << "the case restarts the display";
        // Rows still being filled have not reached captureLine yet, so their text is added here.
        captured += layout.row(layout.TxRow) + layout.row(layout.RxRow);
        EXPECT_EQ(QString(captured).remove(QLatin1Char(' ')).size(), sent) << "no byte lost";
    }
}

TEST(ScopeLayout, AnItemThatWouldRunPastTheGridRestartsFirst)
{
    ScopeLayout layout;
    layout.setRowCapacity(4);
    for (int i = 0; i < 1480; ++i)
        layout.push("RX:" + hex(2, i));
    layout.displayAll();
    // 1 + 2 × 1480: each two-byte Rx item fills exactly one Rx row.
    EXPECT_EQ(layout.RxRow, 2961);
    // A one-byte Tx run between Rx runs means the next Rx item would be padded by 2 characters.
    layout.push("TX:01");
    layout.displayAll();
    // Rx text of 24 bytes needs 12 rows: 2961 + 2 * 11 = 2983, past no row, but then
    // add the Tx run's alignment and a long item that would go past 2999.
    layout.push("RX:" + hex(40));
    layout.displayAll();
    EXPECT_EQ(layout.RxPending, "") << "restarted before writing";
    EXPECT_EQ(layout.row(1), hex(2, 0)) << "the item starts at the top without alignment";
    EXPECT_EQ(layout.row(39), hex(2, 38));
    // The 40-byte item fills 20 Rx rows of 4 characters from row 1 with no padding, so it ends on
    // row 39 and RxRow moves to 41.
    EXPECT_EQ(layout.RxRow, 41);
    // The restart must have cleared every row from the old Rx position to the end of the grid.
    for (int r = 2961; r < ScopeLayout::RowCount; ++r)
        EXPECT_EQ(layout.row(r), "") << r;
}

TEST(ScopeLayout, AnItemLongerThanTheWholeGridStaysInside)
{
    ScopeLayout layout;
    layout.setRowCapacity(2);
    // At capacity 2 the 4,000 bytes need 4,000 Tx rows, more than the grid holds. The test only
    // checks that TxRow stays below RestartRow, and that asking for row RowCount, one past the
    // last, gives empty text.
    layout.push("TX:" + hex(4000));
    layout.displayAll();
    EXPECT_GE(layout.TxRow, 0);
    EXPECT_LT(layout.TxRow, ScopeLayout::RestartRow);
    EXPECT_EQ(layout.row(ScopeLayout::RowCount), "");
}

TEST(ScopeLayout, ALongRunOfOneDirectionKeepsItsLengthBounded)
{
    ScopeLayout layout;
    layout.setRowCapacity(80);
    for (int i = 0; i < 10000; ++i)
        layout.push("TX:" + hex(100));
    layout.displayAll();
    EXPECT_LE(layout.TxBurst, ScopeLayout::RowCount / 2 * 80);
    // The Tx run counts from the last restart of the display.
    const int run = layout.TxBurst;
    layout.push("RX:4142");
    layout.displayAll();
    // The Rx item is padded by the whole run, and its spaces wrap across full Rx rows. With a run
    // of 200, run / 80 is 2, so row 5 would hold 40 spaces and then 4142.
    EXPECT_EQ(layout.row(1 + 2 * (run / 80)), (spaces(run) + "4142").mid(run / 80 * 80));
}

TEST(ScopeLayout, ChangesNameTheRowsWritten)
{
    ScopeLayout layout;
    layout.setRowCapacity(4);
    layout.takeChanges();
    // Five bytes are 10 characters: they fill rows 0 and 2 and leave 2 characters on row 4, so the
    // change spans rows 0 to 4.
    layout.push("TX:" + hex(5));
    layout.displayAll();
    const ScopeLayout::Changes c = layout.takeChanges();
    EXPECT_FALSE(c.all);
    EXPECT_EQ(c.first, 0);
    EXPECT_EQ(c.last, 4);
    // takeChanges empties the record, so a second call straight after reports nothing.
    EXPECT_FALSE(layout.takeChanges().any());
    layout.reset();
    // A reset reports the whole grid as changed rather than a range of rows.
    EXPECT_TRUE(layout.takeChanges().all);
}
} // namespace
