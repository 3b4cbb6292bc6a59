#pragma once

#include "monitor/core/DeviceTreeLink.h"
#include "monitor/core/Engine.h"
#include "monitor/organisation/DeviceTreeModel.h"
#include "monitor/organisation/TreeUpdate.h"

#include <memory>
#include <utility>

// The monitor without its windows: the engine with the device tree it loads,
// updates and saves. It owns both and is the engine's link to the tree, so the
// engine knows the tree only through DeviceTreeLink. The main window, the headless
// monitor, tests and benchmarks build one of these where they need the whole monitor.
class Monitor : private DeviceTreeLink {
public:
    Monitor(const MonitorPaths &paths, const Clock &clock, SoundPlayer &sound, Prompter &prompter)
        : Monitor(std::in_place_type<Engine>, paths, clock, sound, prompter)
    {
    }
    // The engine made as an EngineType (an Engine with a test's seams).
    template <class EngineType>
    Monitor(std::in_place_type_t<EngineType>, const MonitorPaths &paths, const Clock &clock, SoundPlayer &sound,
            Prompter &prompter)
        : m_engine(std::make_unique<EngineType>(paths, clock, sound, prompter, static_cast<DeviceTreeLink &>(*this))),
          m_update(*m_engine, m_tree)
    {
    }
    // The engine shuts down (saving the tree) while the tree still exists.
    ~Monitor() override;
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;

    Engine &engine() { return *m_engine; }
    const Engine &engine() const { return *m_engine; }
    // The device tree the main window shows.
    DeviceTreeModel &tree() { return m_tree; }
    const DeviceTreeModel &tree() const { return m_tree; }

private:
    // DeviceTreeLink over the model.
    int deviceImage(const QString &group, const QString &subGroup, const QString &label) const override;
    int markDevice(const QString &group, const QString &subGroup, const QString &label, int image) override;
    void revealDevice(const QString &group, const QString &subGroup, const QString &label) override;
    void refreshDefaultLabel(const QString &name, const QString &mac) override;
    TreeStartupResult loadAtStartup(const QString &path, const DeviceRowExists &rowExists) override;
    void sortAll() override;
    void setAllDeviceImages(int image) override;
    bool write(const QString &path, QString *error) const override;
    QList<GroupOutline> outline() const override;
    void runUpdate() override;

    DeviceTreeModel m_tree;
    std::unique_ptr<Engine> m_engine;
    TreeUpdate m_update;
};
