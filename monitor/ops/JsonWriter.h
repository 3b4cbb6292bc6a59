#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringView>

#include <optional>
#include <string_view>
#include <vector>

// Writes JSON as it goes, for pages built often and large (a fleet of 200 devices
// every two seconds per browser): no document tree in between. The caller opens
// and closes objects and arrays in order; commas and quotes are the writer's.
// Strings are escaped by WebText::appendJson, so text from devices stays inert.
class JsonWriter {
public:
    explicit JsonWriter(qsizetype expectedBytes = 0);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the current object (plain ASCII, not escaped).
    JsonWriter &key(std::string_view name);

    void value(QStringView text);
    void value(const QString &text) { value(QStringView(text)); }
    void value(const char *ascii) { value(QLatin1StringView(ascii)); }
    void value(QLatin1StringView ascii);
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    void value(quint64 number);
    // A finite number with up to `decimals` places, trailing zeros dropped.
    void value(double number, int decimals = 3);
    void value(bool flag);
    void null();
    // A time as ISO 8601 with its offset ("2007-05-09T10:11:12+02:00"); null when invalid.
    void time(const QDateTime &time);
    template <typename T>
    void optional(const std::optional<T> &v)
    {
        if (v)
            value(*v);
        else
            null();
    }

    // The text; the writer is empty afterwards.
    QByteArray finish();

private:
    void separate();

    QByteArray m_out;
    std::vector<bool> m_first; // per open container: no member written yet
    bool m_afterKey = false;
};
