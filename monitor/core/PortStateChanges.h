#pragma once

#include <array>
#include <cstddef>

// The ports of one port status report whose state changed, in port order: what a
// listener takes in one call rather than sixteen.
struct PortStateChanges {
    struct Change {
        int port = 0;   // 1 to 16
        int state = -1; // 0 not used, 1 closed, 2 connected, -1 a state the monitor does not know
    };
    void add(int port, int state) { m_changes[size_t(m_count++)] = {port, state}; }
    const Change *begin() const { return m_changes.data(); }
    const Change *end() const { return m_changes.data() + m_count; }
    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

private:
    std::array<Change, 16> m_changes{};
    int m_count = 0;
};
