/*
 * Reads a comma list of device counts and percentages into items, keeping the trimmed text for
 * display. sizes() then walks those items over a device count. For example, "1,5,25%" over 100
 * devices gives 1, 5, 25, 25, 25, 19.
 */
#include "tool/logic/BatchPlan.h"

#include <QStringList>

#include <algorithm>

std::optional<BatchPlan> BatchPlan::parse(const QString &text, QString *error)
{
    BatchPlan plan;
    plan.m_text = text.trimmed();
    const auto fail = [&](const QString &why) -> std::optional<BatchPlan> {
        if (error)
            *error = QStringLiteral("--batches: %1 (like 1,5,25%)").arg(why);
        return std::nullopt;
    };
    if (plan.m_text.isEmpty())
        return fail(QStringLiteral("no batch given"));
    for (const QString &raw : plan.m_text.split(QLatin1Char(','))) {
        QString word = raw.trimmed();
        Item item;
        bool ok = false;
        if (word.endsWith(QLatin1Char('%'))) {
            word.chop(1);
            item.percent = word.toInt(&ok);
            if (!ok || item.percent < 1 || item.percent > 100)
                return fail(QStringLiteral("'%1' is not a share from 1% to 100%").arg(raw.trimmed()));
        } else {
            item.count = word.toInt(&ok);
            if (!ok || item.count < 1)
                return fail(QStringLiteral("'%1' is not a number of devices above 0").arg(raw.trimmed()));
        }
        plan.m_items.append(item);
    }
    return plan;
}

BatchPlan BatchPlan::defaultPlan()
{
    // DefaultText always parses, so the optional is known to hold a value.
    return *parse(QString::fromLatin1(DefaultText));
}

QList<int> BatchPlan::sizes(int deviceCount) const
{
    QList<int> sizes;
    int left = deviceCount;
    // The index stops at the last item, which repeats until no device is left. A device count of 0
    // gives an empty list.
    for (qsizetype i = 0; left > 0; i = std::min(i + 1, m_items.size() - 1)) {
        const Item &item = m_items[i];
        // A share is taken of all devices, not of those left. With 25% of 3 devices, 0 rounds up
        // to 1.
        const int size = item.count > 0 ? item.count : std::max(1, int(qint64(deviceCount) * item.percent / 100));
        sizes.append(std::min(size, left));
        left -= sizes.last();
    }
    return sizes;
}
