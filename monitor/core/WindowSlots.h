#pragma once

#include <array>

// A fixed array of references to open windows of one kind. A window takes the
// first free entry when it opens and empties it when it closes. When every entry
// is taken the window gets no slot (-1); no occupied entry is ever overwritten.
// Entries are not compacted: a window keeps its index while it is open.
template<class T>
class WindowSlots {
public:
    static constexpr int Size = 200;

    int take(T *window)
    {
        if (!window)
            return -1;
        for (int i = 0; i < Size; ++i) {
            if (!m_slots[size_t(i)]) {
                m_slots[size_t(i)] = window;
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
        for (T *&slot : m_slots)
            if (slot == window)
                slot = nullptr;
    }

    // The window in entry i, or none (also outside the array).
    T *at(int i) const { return i >= 0 && i < Size ? m_slots[size_t(i)] : nullptr; }

    void clear() { m_slots.fill(nullptr); }

    int count() const
    {
        int n = 0;
        for (T *slot : m_slots)
            n += slot ? 1 : 0;
        return n;
    }

private:
    std::array<T *, Size> m_slots{};
};
