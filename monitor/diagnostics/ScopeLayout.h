#pragma once

#include <QQueue>
#include <QString>

#include <functional>
#include <vector>

// What the scope window shows, without the window: the queue of scope data items
// and their layout on a 3000-row, one-text-column grid. Even rows carry what the
// port transmitted (Tx), odd rows what it received (Rx). Each direction fills its
// own rows left to right and moves down two rows when a row is full; when the
// direction changes, the new text is shifted right by the length of the other
// direction's last run, so a reply stands after the request that caused it.
//
// The window only paints the rows and calls displayAll() on its display tick.
class ScopeLayout {
public:
    static constexpr int RowCount = 3000;
    // When either direction reaches this row the display starts again at the top.
    static constexpr int RestartRow = 2980;
    // The layout needs room for one byte (two characters) per row at least.
    static constexpr int MinimumCapacity = 2;
    // Every form of the data takes two characters a byte: a row holds whole bytes only.
    static constexpr int CharactersPerByte = 2;

    // `LastDirection` values.
    enum Direction { NoDirection = 0, RxDirection = 1, TxDirection = 2 };

    ScopeLayout();

    // Characters one row holds, rounded down to whole bytes (an even number), so no
    // byte is ever split across two rows; values below MinimumCapacity are taken as
    // MinimumCapacity.
    void setRowCapacity(int characters);
    int rowCapacity() const { return m_capacity; }

    // A queue item: "TX:" or "RX:" and the data text, the data as upper-case hex
    // text (two characters a byte) or, in ASCII mode, in its ASCII form.
    static QString item(bool sent, const QString &hexText, bool ascii);
    // Two characters a byte: the character and a space when printable (32..126),
    // else ". ". Byte lengths therefore read the same in both forms.
    static QString asciiForm(const QString &hexText);

    // `DataQueue`.
    void push(const QString &item) { m_queue.enqueue(item); }
    int queued() const { return int(m_queue.size()); }
    void clearQueue() { m_queue.clear(); }

    // Lays out the oldest item; false when the queue was empty. Items that start
    // with neither "TX" nor "RX" are dropped.
    bool displayOne();
    // Lays out every queued item in order; returns how many were taken.
    int displayAll();

    // Display reset: rows 0 and 1 current, pending texts and runs empty, every
    // row empty. LastDirection is kept.
    void reset();
    // Hands the unfinished row of each direction to captureLine, when set: before
    // the display starts again, so a capture holds every byte the device sent.
    void capturePending();

    const QString &row(int r) const;
    // Writes a row's text directly (a capture file being opened); ignored outside the grid.
    void setRowText(int r, const QString &text);
    static QString label(int r) { return r % 2 ? QStringLiteral("Rx") : QStringLiteral("Tx"); }

    // Layout state, named as the window's fields.
    int TxRow = 0;      // even
    int RxRow = 1;      // odd
    QString TxPending;  // the unfinished Tx row (empty after a row was filled exactly)
    QString RxPending;
    // Lengths of the current run of each direction. Only the length of a run matters
    // (it becomes alignment spaces); it is held at most at a whole grid's worth of
    // characters, since a longer alignment restarts the display all the same.
    int TxBurst = 0;
    int RxBurst = 0;
    int LastDirection = NoDirection;
    int CurrentRow = 0; // the row kept in view

    // Called for every completed row with its number and text while set (the capture),
    // and for the unfinished rows when the display starts again at the top.
    std::function<void(int row, const QString &text)> captureLine;

    // The rows written since the last call, for repainting.
    struct Changes {
        int first = -1;
        int last = -1;
        bool all = false;
        bool any() const { return all || first >= 0; }
    };
    Changes takeChanges();

private:
    // The display starts again at the top when the rows run out; the unfinished
    // rows go to the capture first.
    void restart();
    void layOut(bool tx, QString text);
    int lastRowFor(int startRow, qsizetype length) const;
    void touch(int r);

    std::vector<QString> m_rows;
    QQueue<QString> m_queue;
    int m_capacity = MinimumCapacity;
    Changes m_changes;
};
