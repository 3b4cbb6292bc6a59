#pragma once

#include "tests/support/TestEngine.h"

#include <memory>

// The engine a test drives, with whatever it is composed with (a fake device tree
// in the engine's own tests, the whole monitor in the tests above it). Used as a
// unique_ptr<TestEngine> is: a new composition replaces the old one, which goes
// after the new one exists; reset() ends it.
class EngineHandle {
public:
    template <class Owner>
    void own(std::unique_ptr<Owner> owner, TestEngine &engine)
    {
        m_owner = std::shared_ptr<Owner>(std::move(owner));
        m_engine = &engine;
    }
    void reset()
    {
        m_owner.reset();
        m_engine = nullptr;
    }
    TestEngine *get() const { return m_engine; }
    TestEngine *operator->() const { return m_engine; }
    TestEngine &operator*() const { return *m_engine; }
    explicit operator bool() const { return m_engine != nullptr; }

private:
    std::shared_ptr<void> m_owner;
    TestEngine *m_engine = nullptr;
};
