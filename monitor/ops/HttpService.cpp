/*
 * Ties the engine to HTTP. The status site's pages and /metrics are registered on the endpoint
 * once, at construction. start reads the settings, opens the endpoint and sets up access each time
 * it is called. Each call drops the previous BasicAuth and guard before deciding whether a new one
 * is needed. /metrics is rendered in the format negotiated from the request's Accept header.
 */
#include "monitor/ops/HttpService.h"

#include "monitor/core/Engine.h"

#include <QHttpServerRequest>

#include <cstdio>

HttpService::HttpService(Engine &engine, const HttpGate::Limits &limits, QObject *parent)
    : QObject(parent), m_engine(engine), m_collector(engine), m_page(engine, m_collector), m_site(engine, m_collector),
      m_endpoint(limits)
{
    m_site.install(m_endpoint);
    m_endpoint.addPage(QStringLiteral("/metrics"), [this](const QHttpServerRequest &request) { return metrics(request); });
}

bool HttpService::start(const std::optional<HttpSettings> &given)
{
    HttpSettings settings = given ? *given : HttpSettings::fromConfig(m_engine.paths().settingsFile);
    // An address and port given otherwise (--http) leave the login of the file in force.
    if (given && !settings.asksForLogin())
        HttpSettings::readLogin(m_engine.paths().settingsFile, settings);
    if (!settings.enabled) {
        m_engine.log("HTTP Server disabled.");
        return false;
    }
    // A problem found in the settings stops start before anything listens.
    if (!settings.problem.isEmpty()) {
        fail(settings.problem);
        return false;
    }
    QString error;
    if (!m_endpoint.open(settings.address, settings.port, &error)) {
        fail(QStringLiteral("<%1> <%2>").arg(HttpSettings::endpointText(settings.address, settings.port), error));
        return false;
    }
    m_engine.log(QStringLiteral("HTTP Server <%1>").arg(url()));
    // The old guard goes even when the new settings ask for no login, so a restart without one
    // serves every request unchecked.
    m_access.reset();
    m_endpoint.setGuard({});
    if (settings.asksForLogin()) {
        // The policy from setAccessPolicy is taken only here, so a change applies at the next
        // start; failures are logged through the engine.
        m_access = std::make_unique<BasicAuth>(settings.user, settings.passwordSha256,
                                               [this](const QString &line) { m_engine.log(line); }, m_accessPolicy);
        m_endpoint.setGuard(m_access->guard());
        m_engine.log(QStringLiteral("HTTP Server asks for a login. User<%1>").arg(settings.user));
    } else if (!settings.address.isLoopback()) {
        m_engine.log(QStringLiteral("HTTP Server open to the network without a login."));
    }
    return true;
}

void HttpService::stop() { m_endpoint.close(); }

QString HttpService::url() const
{
    if (!m_endpoint.isOpen())
        return {};
    return QStringLiteral("http://%1/").arg(HttpSettings::endpointText(m_endpoint.address(), m_endpoint.port()));
}

void HttpService::fail(const QString &problem)
{
    m_engine.log(QStringLiteral("HTTP Server open failed. %1").arg(problem));
    // A failure also goes to standard error, so it shows even where the system log is not read.
    std::fprintf(stderr, "corvanel: HTTP server open failed: %s; the monitor goes on without it\n", qPrintable(problem));
}

HttpEndpoint::Response HttpService::metrics(const QHttpServerRequest &request) const
{
    // The format is chosen per request, and the content type always matches the format rendered.
    const ExpositionFormat format = Exposition::negotiate(request.value("Accept"));
    return {200, Exposition::contentType(format), m_page.render(format), {}};
}
