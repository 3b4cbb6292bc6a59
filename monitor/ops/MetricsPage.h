#pragma once

#include "monitor/ops/ExpositionFormat.h"

#include <QByteArray>

class Engine;
class MetricsCollector;

// The page a scraper reads at /metrics: the devices, their ports and the monitor
// itself, from the engine's queries and the collector's counts. Counters carry
// only `mac` and `port`; names, groups, address, model and firmware are labels of
// one info series per device.
class MetricsPage {
public:
    MetricsPage(const Engine &engine, MetricsCollector &collector) : m_engine(engine), m_collector(collector) {}

    // Makes the collector's record of a device in the table that it has not heard of.
    QByteArray render(ExpositionFormat format) const;

private:
    const Engine &m_engine;
    MetricsCollector &m_collector;
};
