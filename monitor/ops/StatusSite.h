#pragma once

#include "monitor/ops/HttpEndpoint.h"
#include "monitor/ops/PortRates.h"

#include <QObject>

#include <functional>

class Engine;
class MetricsCollector;
class PortDaySource;

// The read-only web face of the monitor on its HTTP endpoint:
//   /                       the fleet (StatusPage)
//   /device/<MAC>           one device with its ports and their last day (DevicePage)
//   /api/v1/fleet           the fleet as JSON
//   /api/v1/devices/<MAC>   one device as JSON
//   /static/status.css, status.js, icon.svg   the pages' own style, script and icon
// Every page is built from the engine's queries when asked for. The HTML pages
// carry a Content-Security-Policy that lets them load nothing but the above.
// A MAC in a path is the monitor's 12 hexadecimal digits; lower case and the
// separators "-" and ":" are taken too.
class StatusSite final : public QObject {
    Q_OBJECT
public:
    // Made after the collector: the rates read its totals (see PortRates).
    StatusSite(Engine &engine, const MetricsCollector &collector, QObject *parent = nullptr);

    void install(HttpEndpoint &endpoint);

    HttpEndpoint::Response fleetPage() const;
    HttpEndpoint::Response devicePage(const QString &path) const;
    HttpEndpoint::Response fleetJson() const;
    HttpEndpoint::Response deviceJson(const QString &path) const;
    static HttpEndpoint::Response asset(const QString &path);

    const PortRates &rates() const { return m_rates; }

    // Where the device page finds each port's last day; none (the default): the page
    // says the history is off. Only the device page asks, once per load: the fleet
    // page would need a query per device on every build.
    void setPortHistory(PortDaySource *source) { m_history = source; }

    // The fleet's JSON and page are built at most once per `ms` (1000 by default) and
    // given again to everyone who asks meanwhile: any number of open pages cost one
    // build a second. 0 builds every answer anew.
    void setReuseWithinMs(int ms) { m_reuseWithinMs = ms; }
    // Milliseconds of a clock that only goes forward.
    void setSteadyClock(std::function<qint64()> clock) { m_steadyMs = std::move(clock); }
    static qint64 steadyMs();

    // "0011223344AA" from "0011223344aa", "00-11-22-33-44-AA" or "00:11:22:33:44:AA";
    // empty for anything else.
    static QString macFromPath(QStringView text);

private:
    struct Built {
        QByteArray body;
        qint64 atMs = 0;
        bool valid = false;
    };
    const QByteArray &reuseOrBuild(Built &built, const std::function<QByteArray()> &build) const;

    Engine &m_engine;
    PortRates m_rates;
    PortDaySource *m_history = nullptr;
    int m_reuseWithinMs = 1000;
    std::function<qint64()> m_steadyMs = steadyMs;
    mutable Built m_fleetJson;
    mutable Built m_fleetPage;
};
