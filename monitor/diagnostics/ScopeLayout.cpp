/*
 * Turns queued "TX:"/"RX:" items into row texts on the grid, records which rows changed for
 * repainting, and passes completed rows to captureLine. displayOne() builds each item's text from
 * the direction's pending row, alignment spaces and the data. It restarts the display when that
 * text would leave the grid, and layOut() cuts the text into rows. restart() always captures the
 * unfinished rows before reset() clears them.
 */
#include "monitor/diagnostics/ScopeLayout.h"

#include <algorithm>

namespace {
// Returned by reference for rows outside the grid.
const QString emptyRow;
} // namespace

ScopeLayout::ScopeLayout() : m_rows(RowCount) { reset(); }

void ScopeLayout::setRowCapacity(int characters)
{
    // 37 characters give 36; 1 gives max(2, 0) = 2. Rows already laid out are not rearranged.
    m_capacity = std::max(MinimumCapacity, characters - characters % CharactersPerByte);
}

QString ScopeLayout::item(bool sent, const QString &hexText, bool ascii)
{
    return (sent ? QStringLiteral("TX:") : QStringLiteral("RX:")) + (ascii ? asciiForm(hexText) : hexText);
}

QString ScopeLayout::asciiForm(const QString &hexText)
{
    // Whole bytes only: a lone last digit is not a byte.
    const QByteArray bytes = QByteArray::fromHex(hexText.left(hexText.size() & ~qsizetype(1)).toLatin1());
    QString out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte <= 126) {
            out += QLatin1Char(char(byte));
            out += QLatin1Char(' ');
        } else {
            out += QLatin1String(". ");
        }
    }
    return out;
}

bool ScopeLayout::displayOne()
{
    if (m_queue.isEmpty())
        return false;
    const QString item = m_queue.dequeue();
    const bool tx = item.startsWith(QLatin1String("TX"));
    if (!tx && !item.startsWith(QLatin1String("RX")))
        return true;
    const QString d = item.mid(3);
    const int direction = tx ? TxDirection : RxDirection;
    const bool sameRun = LastDirection == direction;
    int &ownBurst = tx ? TxBurst : RxBurst;
    int &otherBurst = tx ? RxBurst : TxBurst;
    const QString &pending = tx ? TxPending : RxPending;

    // Alignment only follows a direction change: during a run, the other direction's length is
    // forgotten. With capacity 8, TX "0102" leaves row 0 as "0102" and TxBurst 4. RX "AABB" then
    // becomes "    AABB", which fills row 1 exactly, is captured, and moves RxRow to 3.
    if (sameRun)
        otherBurst = 0;
    QString text = pending + QString(otherBurst, QLatin1Char(' ')) + d;
    // An item that would run past the last row starts the display again first,
    // so nothing is ever written outside the grid.
    if (lastRowFor(tx ? TxRow : RxRow, text.size()) >= RowCount) {
        restart();
        // The pending text and spaces are dropped, since restart() has already captured the
        // pending row.
        text = d;
    }
    // One direction's share of the grid: half the rows times the row capacity.
    const qsizetype limit = qsizetype(RowCount / 2) * m_capacity;
    ownBurst = int(std::min<qsizetype>(limit, (sameRun ? ownBurst : 0) + d.size()));
    LastDirection = direction;
    layOut(tx, text);
    if (TxRow >= RestartRow || RxRow >= RestartRow)
        restart();
    return true;
}

int ScopeLayout::displayAll()
{
    int n = 0;
    while (displayOne())
        ++n;
    return n;
}

int ScopeLayout::lastRowFor(int startRow, qsizetype length) const
{
    if (length <= 0)
        return startRow;
    // Capacity 8 and length 17 give 2 more rows, so the result is startRow + 4. The clamp keeps
    // the result within int.
    const qsizetype rows = (length - 1) / m_capacity;
    return int(std::min<qsizetype>(qsizetype(startRow) + 2 * rows, RowCount * 2));
}

void ScopeLayout::layOut(bool tx, QString text)
{
    int &row = tx ? TxRow : RxRow;
    QString &pending = tx ? TxPending : RxPending;
    const int capacity = m_capacity;
    qsizetype from = 0;
    while (from < text.size()) {
        if (row >= RowCount) // never reached after the check above; kept so no write can leave the grid
            reset();
        const qsizetype n = text.size() - from;
        const bool full = n >= capacity;
        const QString chunk = text.mid(from, full ? capacity : n);
        from += chunk.size();
        // The chunk replaces the whole row. The text began with the row's pending content, so the
        // row is rebuilt, not appended to.
        m_rows[size_t(row)] = chunk;
        touch(row);
        if (full) {
            if (captureLine)
                captureLine(row, chunk);
            row += 2;
        }
        // The last chunk decides: an exactly filled row leaves nothing pending, and a shorter
        // chunk stays pending on its row.
        pending = n == capacity ? QString() : chunk;
        // CurrentRow follows the row the next text goes to.
        CurrentRow = row;
    }
}

void ScopeLayout::restart()
{
    // Capture comes first because reset() clears the pending texts.
    capturePending();
    reset();
}

void ScopeLayout::capturePending()
{
    if (!captureLine)
        return;
    // Rows do not advance past a partial chunk, so TxRow and RxRow still name the rows of the
    // pending texts.
    if (!TxPending.isEmpty())
        captureLine(TxRow, TxPending);
    if (!RxPending.isEmpty())
        captureLine(RxRow, RxPending);
}

void ScopeLayout::reset()
{
    TxRow = 0;
    RxRow = 1;
    TxPending.clear();
    RxPending.clear();
    TxBurst = 0;
    RxBurst = 0;
    CurrentRow = 0;
    for (QString &r : m_rows)
        r.clear();
    // Every row was cleared, so the whole grid is marked for repainting. The queue and
    // LastDirection are left as they are.
    m_changes = Changes{};
    m_changes.all = true;
}

const QString &ScopeLayout::row(int r) const
{
    return r >= 0 && r < RowCount ? m_rows[size_t(r)] : emptyRow;
}

void ScopeLayout::setRowText(int r, const QString &text)
{
    if (r < 0 || r >= RowCount)
        return;
    m_rows[size_t(r)] = text;
    touch(r);
}

void ScopeLayout::touch(int r)
{
    // With the whole grid already marked, a range adds nothing.
    if (m_changes.all)
        return;
    m_changes.first = m_changes.first < 0 ? r : std::min(m_changes.first, r);
    m_changes.last = std::max(m_changes.last, r);
}

ScopeLayout::Changes ScopeLayout::takeChanges()
{
    // Returns the changes and starts a new, empty record.
    const Changes c = m_changes;
    m_changes = Changes{};
    return c;
}
