#pragma once

#include "monitor/organisation/Monitor.h"
#include "tests/monitor_core/EngineHandle.h"

#include <memory>

// Makes the whole monitor (the engine with its device tree) and hands its engine to
// `engine`, which then owns it; returns the monitor.
inline Monitor &makeMonitor(EngineHandle &engine, const MonitorPaths &paths, const Clock &clock, SoundPlayer &sound,
                            Prompter &prompter)
{
    auto composed = std::make_unique<Monitor>(std::in_place_type<TestEngine>, paths, clock, sound, prompter);
    Monitor &monitor = *composed;
    engine.own(std::move(composed), static_cast<TestEngine &>(monitor.engine()));
    return monitor;
}
