#pragma once

#include "monitor/ops/HttpService.h"
#include "tests/monitor_organisation/MonitorFixture.h"
#include "tests/monitor_ops/HttpClient.h"
#include "tests/support/QStringPrinter.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <memory>

// The whole monitor as in the organisation tests, with the HTTP service beside it on a free
// loopback port, made before the first datagram as the programs do.
class OpsTest : public MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        makeService();
    }

    virtual HttpGate::Limits limits() const { return {}; }

    void makeService()
    {
        if (!totals)
            totals = std::make_unique<PortCounterTotals>(*engine);
        service = std::make_unique<HttpService>(*engine, *totals, limits());
        HttpSettings settings;
        settings.port = 0;
        ASSERT_TRUE(service->start(settings));
    }

    HttpReply http(const QByteArray &request)
    {
        return exchange(QHostAddress::LocalHost, service->endpoint().port(), request);
    }
    QByteArray page(ExpositionFormat format = ExpositionFormat::Text004) { return service->metricsPage().render(format); }

    // The value of the one sample line that starts with `series` ("name{labels}").
    static std::optional<QByteArray> valueOf(const QByteArray &page, const QByteArray &series)
    {
        for (const QByteArray &line : page.split('\n'))
            if (line.startsWith(series + ' '))
                return line.mid(series.size() + 1);
        return std::nullopt;
    }

    std::unique_ptr<PortCounterTotals> totals;
    std::unique_ptr<HttpService> service;
};
