/*
 * Serves the monitor's read-only web routes. install registers, on an HttpEndpoint, the fleet page
 * and the fleet JSON, the per-device page and JSON under their prefixes, and three built-in static
 * files. The device routes cut off their prefix, normalise the rest with macFromPath and gather a
 * DeviceView from the engine and the port rates; an empty MAC or a missing view gives a 404. The
 * fleet page and the fleet JSON both go through reuseOrBuild, which keeps each built body together
 * with the steady-clock time it was made and rebuilds it only once it is older than the reuse
 * window.
 */
#include "monitor/ops/StatusSite.h"

#include "monitor/core/Engine.h"
#include "monitor/history/PortDaySource.h"
#include "monitor/ops/DevicePage.h"
#include "monitor/ops/DeviceView.h"
#include "monitor/ops/FleetJson.h"
#include "monitor/ops/FleetView.h"
#include "monitor/ops/StatusPage.h"
#include "monitor/ops/WebPage.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHash>

namespace {

const QString DevicePrefix = QStringLiteral("/device/");
const QString DeviceJsonPrefix = QStringLiteral("/api/v1/devices/");

// HTML answers carry the pages' policy plus headers that forbid framing and sending a referrer.
HttpEndpoint::Response htmlResponse(int status, QByteArray body)
{
    return {status,
            QByteArrayLiteral("text/html; charset=utf-8"),
            std::move(body),
            {{"Content-Security-Policy", WebPage::contentSecurityPolicy()},
             {"X-Frame-Options", "DENY"},
             {"Referrer-Policy", "no-referrer"}}};
}

// JSON answers get a policy that allows nothing, because a JSON body loads nothing itself.
HttpEndpoint::Response jsonResponse(int status, QByteArray body)
{
    return {status,
            QByteArrayLiteral("application/json"),
            std::move(body),
            {{"Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'"}, {"Referrer-Policy", "no-referrer"}}};
}

} // namespace

StatusSite::StatusSite(Engine &engine, const MetricsCollector &collector, QObject *parent)
    : QObject(parent), m_engine(engine), m_rates(engine, collector)
{
}

void StatusSite::install(HttpEndpoint &endpoint)
{
    // The handlers capture this, so the site must outlive every call the endpoint makes to them.
    endpoint.addPage(QStringLiteral("/"), [this](const QHttpServerRequest &) { return fleetPage(); });
    endpoint.addPage(QStringLiteral("/api/v1/fleet"), [this](const QHttpServerRequest &) { return fleetJson(); });
    // The whole URL path is passed on; devicePage cuts off the prefix itself.
    endpoint.addPagesUnder(DevicePrefix, [this](const QHttpServerRequest &request) { return devicePage(request.url().path()); });
    endpoint.addPagesUnder(DeviceJsonPrefix,
                           [this](const QHttpServerRequest &request) { return deviceJson(request.url().path()); });
    // Only these three names are registered, so only they reach asset.
    for (const char *name : {"/static/status.css", "/static/status.js", "/static/icon.svg"})
        endpoint.addPage(QString::fromLatin1(name), [](const QHttpServerRequest &request) { return asset(request.url().path()); });
}

QString StatusSite::macFromPath(QStringView text)
{
    QString mac;
    mac.reserve(12);
    // Separators are skipped wherever they appear, not only between pairs, so "::0011223344AA" is
    // accepted too. A non-hex character or a 13th digit returns empty at once.
    for (const QChar c : text) {
        if (c == QLatin1Char('-') || c == QLatin1Char(':'))
            continue;
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex || mac.size() == 12)
            return {};
        mac.append(c.toUpper());
    }
    return mac.size() == 12 ? mac : QString();
}

// Reads the monotonic clock's current time in milliseconds.
qint64 StatusSite::steadyMs() { return QDeadlineTimer::current().deadline(); }

const QByteArray &StatusSite::reuseOrBuild(Built &built, const std::function<QByteArray()> &build) const
{
    const qint64 now = m_steadyMs();
    // Rebuilds when nothing has been built yet, when the window has passed or when the clock reads
    // earlier than the stored time. With 1000 ms and a build at 5000, a request at 5999 reuses the
    // body and one at 6000 rebuilds it. A window of 0 always satisfies now - atMs >= 0, so every
    // call builds.
    if (!built.valid || now - built.atMs >= m_reuseWithinMs || now < built.atMs) {
        built.body = build();
        built.atMs = now;
        built.valid = true;
    }
    // Returns a reference to the cached member; the response helpers take the body by value, so
    // each response gets its own QByteArray.
    return built.body;
}

HttpEndpoint::Response StatusSite::fleetPage() const
{
    // Each build gathers a fresh FleetView from the engine.
    return htmlResponse(200, reuseOrBuild(m_fleetPage, [this] { return StatusPage::render(FleetView::gather(m_engine)); }));
}

HttpEndpoint::Response StatusSite::fleetJson() const
{
    return jsonResponse(200, reuseOrBuild(m_fleetJson, [this] { return FleetJson::fleet(FleetView::gather(m_engine)); }));
}

HttpEndpoint::Response StatusSite::devicePage(const QString &path) const
{
    // The raw text is kept for the 404 message, while the lookup uses the normalised MAC.
    const QString asked = path.mid(DevicePrefix.size());
    const QString mac = macFromPath(asked);
    const std::optional<DeviceView> view = mac.isEmpty() ? std::nullopt : DeviceView::gather(m_engine, m_rates, mac);
    if (!view)
        return htmlResponse(404, DevicePage::missing(asked));
    PortDaySource::Day history;
    // History is asked for once per load, at the view's time in seconds since the epoch.
    if (m_history)
        history = m_history->lastDay(mac, view->now.toSecsSinceEpoch());
    else
        history.note = QStringLiteral("No history: this monitor keeps none.");
    return htmlResponse(200, DevicePage::render(*view, history));
}

HttpEndpoint::Response StatusSite::deviceJson(const QString &path) const
{
    const QString asked = path.mid(DeviceJsonPrefix.size());
    const QString mac = macFromPath(asked);
    const std::optional<DeviceView> view = mac.isEmpty() ? std::nullopt : DeviceView::gather(m_engine, m_rates, mac);
    if (!view)
        return jsonResponse(404, FleetJson::error(QStringLiteral("no device with the MAC \"%1\"").arg(asked)));
    return jsonResponse(200, FleetJson::device(*view));
}

HttpEndpoint::Response StatusSite::asset(const QString &path)
{
    // Built into the program: the page works on a network without anything else.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A cache shared by every call, filled the first time each name is asked for. A failed open is
    // not stored, so it is tried again on the next request.
    static QHash<QString, QByteArray> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        QFile file(QStringLiteral(":/web/") + name);
        if (!file.open(QIODevice::ReadOnly))
            return {404, QByteArrayLiteral("text/plain; charset=utf-8"), QByteArrayLiteral("404 Not Found\n"), {}};
        it = loaded.insert(name, file.readAll());
    }
    // Any name not ending in .css or .svg is served as JavaScript.
    QByteArray type = QByteArrayLiteral("text/javascript; charset=utf-8");
    if (name.endsWith(QLatin1String(".css")))
        type = QByteArrayLiteral("text/css; charset=utf-8");
    else if (name.endsWith(QLatin1String(".svg")))
        type = QByteArrayLiteral("image/svg+xml");
    // A file opened on its own may do nothing either.
    return {200, type, *it, {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"}}};
}
