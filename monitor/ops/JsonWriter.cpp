/*
 * Builds JSON text straight into one byte buffer. Every method that writes a value or a key first
 * calls separate(). separate() decides on a comma using a stack of "nothing written yet" flags,
 * one per open container, and a flag that key() sets. beginObject and beginArray push onto that
 * stack, and endObject and endArray pop it. finish() hands over the buffer and expects every
 * container to be closed.
 */
#include "monitor/ops/JsonWriter.h"

#include "monitor/ops/WebText.h"

#include <cmath>
#include <utility>

JsonWriter::JsonWriter(qsizetype expectedBytes)
{
    // With no estimate given, 256 bytes are reserved.
    m_out.reserve(expectedBytes > 0 ? expectedBytes : 256);
    m_first.reserve(8);
}

void JsonWriter::separate()
{
    // A value that follows its key comes straight after the colon, with no comma.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // A value at top level, outside any container, needs no separator.
    if (m_first.empty())
        return;
    // The first member only clears its container's flag; each later member is preceded by a comma.
    if (m_first.back())
        m_first.back() = false;
    else
        m_out.append(',');
}

void JsonWriter::beginObject()
{
    separate();
    m_out.append('{');
    m_first.push_back(true);
}

void JsonWriter::endObject()
{
    Q_ASSERT(!m_first.empty());
    m_first.pop_back();
    m_out.append('}');
}

void JsonWriter::beginArray()
{
    separate();
    m_out.append('[');
    m_first.push_back(true);
}

void JsonWriter::endArray()
{
    Q_ASSERT(!m_first.empty());
    m_first.pop_back();
    m_out.append(']');
}

JsonWriter &JsonWriter::key(std::string_view name)
{
    separate();
    m_out.append('"');
    // The name is copied raw, so it must not contain a quote or a backslash.
    m_out.append(name.data(), qsizetype(name.size()));
    m_out.append("\":");
    m_afterKey = true;
    return *this;
}

void JsonWriter::value(QStringView text)
{
    separate();
    WebText::appendJson(m_out, text);
}

void JsonWriter::value(QLatin1StringView ascii)
{
    separate();
    m_out.append('"');
    // The text is quoted but not escaped; it is meant for plain ASCII without quotes or
    // backslashes.
    m_out.append(ascii.data(), ascii.size());
    m_out.append('"');
}

void JsonWriter::value(qint64 number)
{
    separate();
    m_out.append(QByteArray::number(number));
}

void JsonWriter::value(quint64 number)
{
    separate();
    m_out.append(QByteArray::number(number));
}

void JsonWriter::value(double number, int decimals)
{
    // JSON has no way to write NaN or infinity, so they become null.
    if (!std::isfinite(number)) {
        null();
        return;
    }
    separate();
    QByteArray text = QByteArray::number(number, 'f', decimals);
    // Trailing zeros are trimmed only after a decimal point. With 3 decimals, 1.5 becomes "1.500"
    // and then "1.5", and 2.0 becomes "2.000" and then "2". An integer part such as "100" is left
    // alone.
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    // A tiny negative number such as -0.0001 rounds to "-0.000" and is trimmed to "-0", which is
    // written as 0.
    if (text == "-0")
        text = "0";
    m_out.append(text);
}

void JsonWriter::value(bool flag)
{
    separate();
    m_out.append(flag ? "true" : "false");
}

void JsonWriter::null()
{
    separate();
    m_out.append("null");
}

void JsonWriter::time(const QDateTime &time)
{
    if (!time.isValid()) {
        null();
        return;
    }
    separate();
    m_out.append('"');
    // Always with its offset: a reader must not have to guess the monitor's time zone.
    m_out.append(time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate).toLatin1());
    m_out.append('"');
}

QByteArray JsonWriter::finish()
{
    Q_ASSERT(m_first.empty());
    m_afterKey = false;
    // This leaves an empty buffer without its reservation. With m_afterKey cleared, the writer can
    // start a new document.
    return std::exchange(m_out, QByteArray());
}
