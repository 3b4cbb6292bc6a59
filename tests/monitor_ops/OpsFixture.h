#pragma once

#include "monitor/ops/HttpService.h"
#include "tests/monitor_core/EngineFixture.h"
#include "tests/monitor_ops/HttpClient.h"
#include "tests/support/QStringPrinter.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <memory>

// The port counters payload: five little-endian 32-bit counters.
inline QByteArray countersPayload(quint32 tx, quint32 rx, quint32 pe = 0, quint32 fe = 0, quint32 oe = 0)
{
    QByteArray payload;
    for (quint32 v : {tx, rx, pe, fe, oe})
        for (int shift = 0; shift < 32; shift += 8)
            payload.append(char((v >> shift) & 0xFF));
    return payload;
}

// An engine as in the core tests, with the HTTP service beside it on a free
// loopback port, made before the first datagram as the programs do.
class OpsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        makeService();
    }

    virtual HttpGate::Limits limits() const { return {}; }

    void makeService()
    {
        service = std::make_unique<HttpService>(*engine, limits());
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

    std::unique_ptr<HttpService> service;
};
