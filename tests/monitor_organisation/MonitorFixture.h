#pragma once

#include "tests/monitor_core/EngineFixture.h"
#include "tests/monitor_organisation/MakeMonitor.h"

// The engine tests' fixture on the whole monitor: the engine with the real device
// tree, loaded, updated and saved as the programs do.
class MonitorTest : public EngineTest {
protected:
    void compose(const MonitorPaths &paths) override { monitor = &makeMonitor(engine, paths, clock, sound, prompter); }

    DeviceTreeModel &tree() { return monitor->tree(); }

    Monitor *monitor = nullptr;
};
