#include "monitor/ops/HttpService.h"

#include "monitor/core/Engine.h"

#include <QHttpServerRequest>

#include <cstdio>

HttpService::HttpService(Engine &engine, const HttpGate::Limits &limits, QObject *parent)
    : QObject(parent), m_engine(engine), m_collector(engine), m_page(engine, m_collector), m_endpoint(limits)
{
    m_endpoint.addPage(QStringLiteral("/"), [this](const QHttpServerRequest &) { return landingPage(); });
    m_endpoint.addPage(QStringLiteral("/metrics"), [this](const QHttpServerRequest &request) { return metrics(request); });
}

bool HttpService::start(const std::optional<HttpSettings> &given)
{
    const HttpSettings settings = given ? *given : HttpSettings::fromConfig(m_engine.paths().settingsFile);
    if (!settings.enabled) {
        m_engine.log("HTTP Server disabled.");
        return false;
    }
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
    std::fprintf(stderr, "corvanel: HTTP server open failed: %s; the monitor goes on without it\n", qPrintable(problem));
}

HttpEndpoint::Response HttpService::landingPage() const
{
    const QByteArray body = QByteArrayLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Corvanel</title></head>\n<body>\n<h1>Corvanel " CORVANEL_VERSION_TEXT "</h1>\n"
        "<p>The monitor of a fleet of Calderbeam device servers.</p>\n"
        "<ul><li><a href=\"/metrics\">/metrics</a>: metrics for Prometheus</li></ul>\n</body>\n</html>\n");
    return {200, QByteArrayLiteral("text/html; charset=utf-8"), body,
            {{"Content-Security-Policy", "default-src 'none'"}}};
}

HttpEndpoint::Response HttpService::metrics(const QHttpServerRequest &request) const
{
    const ExpositionFormat format = Exposition::negotiate(request.value("Accept"));
    return {200, Exposition::contentType(format), m_page.render(format), {}};
}
