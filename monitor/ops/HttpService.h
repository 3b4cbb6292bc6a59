#pragma once

#include "monitor/ops/BasicAuth.h"
#include "monitor/ops/HttpEndpoint.h"
#include "monitor/ops/HttpSettings.h"
#include "monitor/ops/MetricsCollector.h"
#include "monitor/ops/MetricsPage.h"
#include "monitor/ops/StatusSite.h"

#include <QObject>

#include <memory>
#include <optional>

class Engine;

// The monitor's face to other programs over HTTP: the endpoint of section [Http]
// with the web status page and its JSON (StatusSite) and the metrics for
// Prometheus at /metrics, all behind basic authentication when [Http] asks for it. Made beside
// the engine before its first datagram (the metrics count from its signals), for
// the windowed and the headless monitor alike.
class HttpService final : public QObject {
    Q_OBJECT
public:
    explicit HttpService(Engine &engine, const HttpGate::Limits &limits = {}, QObject *parent = nullptr);

    // Opens the endpoint as `settings` say (or [Http] of the engine's Config.ini);
    // the login keys of [Http] hold either way.
    // Writes the outcome to the system log: "HTTP Server <http://127.0.0.1:9418/>",
    // "HTTP Server disabled." or "HTTP Server open failed. <what> <why>"; a failure
    // is also told on standard error. The monitor goes on either way.
    bool start(const std::optional<HttpSettings> &settings = std::nullopt);
    void stop();

    bool isOpen() const { return m_endpoint.isOpen(); }
    // "http://127.0.0.1:9418/" once open.
    QString url() const;

    HttpEndpoint &endpoint() { return m_endpoint; }
    MetricsCollector &collector() { return m_collector; }
    const MetricsPage &metricsPage() const { return m_page; }
    const StatusSite &site() const { return m_site; }
    StatusSite &site() { return m_site; }
    // The access control in force since start(); none when the settings ask for none.
    const BasicAuth *access() const { return m_access.get(); }
    // How the access control waits after failures; taken at the next start().
    void setAccessPolicy(const BasicAuth::Policy &policy) { m_accessPolicy = policy; }

private:
    HttpEndpoint::Response metrics(const QHttpServerRequest &request) const;
    void fail(const QString &problem);

    Engine &m_engine;
    MetricsCollector m_collector;
    MetricsPage m_page;
    StatusSite m_site; // after the collector, whose totals its rates read
    HttpEndpoint m_endpoint;
    BasicAuth::Policy m_accessPolicy;
    std::unique_ptr<BasicAuth> m_access;
};
