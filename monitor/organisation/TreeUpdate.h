#pragma once

class DeviceTreeModel;
class Engine;

// The periodic tree update (TreeTimer): gives each device that has reported but
// has no node one under its own group and sub group (Default/Default for a new
// device), and has the failure of devices whose node shows them failed announced once.
class TreeUpdate {
public:
    TreeUpdate(Engine &engine, DeviceTreeModel &tree) : m_engine(engine), m_tree(tree) {}
    void run();

private:
    void ensureNode(int row);

    Engine &m_engine;
    DeviceTreeModel &m_tree;
    bool m_running = false;
};
