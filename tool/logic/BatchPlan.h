#pragma once

#include <QList>
#include <QString>
#include <optional>

// How a roll-out splits its devices into batches, from text like "1,5,25%": each item
// is a number of devices or a share of all of them (rounded down, at least one). The
// first batch runs alone (the canary), then the next; the last size repeats until every
// device has its batch, and the last batch takes what is left.
class BatchPlan {
public:
    static constexpr const char *DefaultText = "1,5,25%";

    // No value, with the reason in `error`, for an empty list or an item that is not a
    // whole number above 0 or a share from 1% to 100%.
    static std::optional<BatchPlan> parse(const QString &text, QString *error = nullptr);
    static BatchPlan defaultPlan();

    // The sizes of the batches for `deviceCount` devices; they add up to deviceCount.
    QList<int> sizes(int deviceCount) const;
    QString text() const { return m_text; }

private:
    struct Item {
        int count = 0;   // a number of devices, or
        int percent = 0; // a share of all of them
    };
    QList<Item> m_items;
    QString m_text;
};
