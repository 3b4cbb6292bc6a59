/*
 * Builds every detail-file key name for ports 1 to 16 once, on the first call of instance().
 * Callers then index arrays instead of formatting strings.
 */
#include "monitor/ops/PortKeys.h"

PortKeys::PortKeys()
{
    // counterNames[c] is the key part for counter index c.
    static const char *const counterNames[PortCounters::Count] = {"TX", "RX", "PE", "FE", "OE"};
    for (int p = 1; p <= Ports; ++p) {
        const QString nn = QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
        number[p] = nn;
        led[p] = QStringLiteral("PORT_LED_") + nn;
        protocol[p] = QStringLiteral("PORT_%1_PROTOCOL").arg(nn);
        for (int c = 0; c < PortCounters::Count; ++c)
            counter[p][size_t(c)] = QStringLiteral("PORT_COUNT_%1_%2").arg(QLatin1String(counterNames[c]), nn);
        resets[p] = QStringLiteral("PORT_COUNT_RS_") + nn;
    }
}

const PortKeys &PortKeys::instance()
{
    // A function-local static is initialised once, on first use.
    static const PortKeys keys;
    return keys;
}
