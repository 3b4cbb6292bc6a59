// The scope window's layout fed with arbitrary items: the first byte sets the row
// capacity, then each item is a flags byte (bit 0 sent, bit 1 ASCII form, bit 2 a raw
// item text instead of data), a length byte and that many bytes. Whatever comes, the
// Tx rows stay even and the Rx rows odd, inside the grid, and no row outgrows its
// capacity.
#include "monitor/diagnostics/ScopeLayout.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    ScopeLayout layout;
    layout.setRowCapacity(int(data[0]));
    int captured = 0;
    layout.captureLine = [&](int row, const QString &) {
        FUZZ_CHECK(row >= 0 && row < ScopeLayout::RowCount);
        ++captured;
    };
    size_t at = 1;
    while (at + 2 <= size) {
        const uint8_t flags = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const QByteArray bytes = fuzz::bytes(data + at + 2, length);
        at += 2 + length;
        if (flags & 4)
            layout.push(QString::fromUtf8(bytes));
        else
            layout.push(ScopeLayout::item(flags & 1, QString::fromLatin1(bytes.toHex().toUpper()), flags & 2));
        if (flags & 8)
            layout.displayOne();
        if (flags & 16)
            layout.reset();
    }
    layout.displayAll();
    FUZZ_CHECK(layout.queued() == 0);
    FUZZ_CHECK(layout.TxRow % 2 == 0 && layout.TxRow >= 0 && layout.TxRow < ScopeLayout::RowCount);
    FUZZ_CHECK(layout.RxRow % 2 == 1 && layout.RxRow >= 0 && layout.RxRow < ScopeLayout::RowCount);
    const ScopeLayout::Changes changes = layout.takeChanges();
    const int first = changes.all ? 0 : std::max(changes.first, 0);
    const int last = changes.all ? ScopeLayout::RowCount - 1 : changes.last;
    for (int r = first; r <= last && r < ScopeLayout::RowCount; ++r)
        FUZZ_CHECK(layout.row(r).size() <= layout.rowCapacity());
    return 0;
}
