#pragma once

class Engine;

// The periodic tree update (TreeTimer): gives a node under Default/Default to each
// device that has reported but has none, and has the failure of devices whose node
// shows them failed announced once.
class TreeUpdate {
public:
    explicit TreeUpdate(Engine &engine) : m_engine(engine) {}
    void run();

private:
    void ensureNode(int row);

    Engine &m_engine;
    bool m_running = false;
};
