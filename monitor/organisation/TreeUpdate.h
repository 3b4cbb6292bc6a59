#pragma once

class Engine;

// The periodic tree update (TreeTimer): gives each device that has reported but
// has no node one under its own group and sub group (Default/Default for a new
// device), and has the failure of devices whose node shows them failed announced once.
class TreeUpdate {
public:
    explicit TreeUpdate(Engine &engine) : m_engine(engine) {}
    void run();

private:
    void ensureNode(int row);

    Engine &m_engine;
    bool m_running = false;
};
