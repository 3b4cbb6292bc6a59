#pragma once

#include <QObject>
#include <QPointer>

#include <array>

// A fixed array of references to open windows of one kind. A window takes the
// first free entry when it opens and empties it when it closes. When every entry
// is taken the window gets no slot (-1); no occupied entry is ever overwritten.
// Entries are not compacted: a window keeps its index while it is open. A window
// that is a QObject is held through a QPointer as well, so an entry whose window
// was destroyed without releasing it reads as empty rather than as a dangling one.
template<class T>
class WindowSlots {
public:
    static constexpr int Size = 200;

    int take(T *window)
    {
        if (!window)
            return -1;
        for (int i = 0; i < Size; ++i) {
            Entry &entry = m_slots[size_t(i)];
            if (!entry.live()) {
                entry.window = window;
                entry.object = dynamic_cast<QObject *>(window);
                entry.tracked = !entry.object.isNull();
                return i;
            }
        }
        return -1;
    }

    // Empties every entry that holds the window.
    void release(T *window)
    {
        if (!window)
            return;
        for (Entry &entry : m_slots)
            if (entry.window == window)
                entry = Entry{};
    }

    // The window in entry i, or none (also outside the array).
    T *at(int i) const { return i >= 0 && i < Size && m_slots[size_t(i)].live() ? m_slots[size_t(i)].window : nullptr; }

    void clear() { m_slots.fill(Entry{}); }

    int count() const
    {
        int n = 0;
        for (const Entry &entry : m_slots)
            n += entry.live() ? 1 : 0;
        return n;
    }

private:
    struct Entry {
        T *window = nullptr;
        QPointer<QObject> object;
        bool tracked = false; // the window is a QObject, followed by `object`
        bool live() const { return window && (!tracked || object); }
    };
    std::array<Entry, Size> m_slots{};
};
