/*
 * Writes metrics pages in the text format 0.0.4 or OpenMetrics 1.0.0 into one byte array sized
 * ahead, tracking how much of it is used. A caller constructs the writer, calls family once per
 * family and sample for each of its samples, then finish once, which closes the page and hands the
 * buffer over. family sets the sample name that every later sample writes, so samples must follow
 * their own family. labels and appendEscaped build label sets on their own, without a writer.
 */
#include "monitor/ops/ExpositionWriter.h"

#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// A string_view has no terminator, so its size is passed along.
void append(QByteArray &out, std::string_view text) { out.append(text.data(), qsizetype(text.size())); }

// HELP texts escape backslash and line feed.
void appendHelp(QByteArray &out, std::string_view help)
{
    // Only backslash and line feed are escaped; a double quote in a HELP text is copied as it is.
    for (const char c : help) {
        if (c == '\\')
            out.append("\\\\");
        else if (c == '\n')
            out.append("\\n");
        else
            out.append(c);
    }
}

} // namespace

ExpositionWriter::ExpositionWriter(ExpositionFormat format, qsizetype expectedBytes) : m_format(format)
{
    // The buffer is resized, not only reserved, to at least 4096 bytes; bytes past m_used hold
    // nothing until finish cuts them off.
    m_out.resize(std::max<qsizetype>(expectedBytes, 4096));
}

void ExpositionWriter::put(const char *data, qsizetype size)
{
    // Growth doubles the size, or takes exactly what is needed when one piece is larger: 4090 used
    // plus 10 more exceeds 4096 and grows to 8192.
    if (m_used + size > m_out.size())
        m_out.resize(std::max(m_out.size() * 2, m_used + size));
    std::memcpy(m_out.data() + m_used, data, size_t(size));
    m_used += size;
}

void ExpositionWriter::family(std::string_view name, Type type, std::string_view help, std::string_view unit)
{
    const bool openMetrics = m_format == ExpositionFormat::OpenMetrics100;
    m_sampleName = QByteArray(name.data(), qsizetype(name.size()));
    if (type == Type::Counter)
        m_sampleName += "_total";
    else if (type == Type::Info)
        m_sampleName += "_info";
    // The text format names the family as its samples; OpenMetrics by its base name.
    const QByteArray familyName = openMetrics ? QByteArray(name.data(), qsizetype(name.size())) : m_sampleName;
    // The text format has no info type, so there a family named build is written as a gauge named
    // build_info.
    const char *typeName = type == Type::Counter ? "counter" : type == Type::Info && openMetrics ? "info" : "gauge";

    QByteArray lines = "# HELP " + familyName + ' ';
    appendHelp(lines, help);
    lines += "\n# TYPE " + familyName + ' ' + typeName + '\n';
    // UNIT lines exist only in OpenMetrics and are omitted when no unit is given.
    if (openMetrics && !unit.empty()) {
        lines += "# UNIT " + familyName + ' ';
        append(lines, unit);
        lines += '\n';
    }
    put(lines);
}

void ExpositionWriter::sample(const QByteArray &labels, quint64 value)
{
    put(m_sampleName);
    put(labels);
    char digits[24];
    digits[0] = ' ';
    // Room for one space, up to 20 digits of a quint64 and the line feed; to_chars stops one byte
    // short of the end so the line feed always fits.
    char *end = std::to_chars(digits + 1, digits + sizeof digits - 1, value).ptr;
    *end++ = '\n';
    put(digits, qsizetype(end - digits));
}

void ExpositionWriter::sample(const QByteArray &labels, double value)
{
    put(m_sampleName);
    put(labels);
    put(' ');
    // to_chars would spell these in lower case, so the spellings are written by hand.
    if (std::isnan(value)) {
        put("NaN", 3);
    } else if (std::isinf(value)) {
        put(value > 0 ? "+Inf" : "-Inf", 4);
    } else {
        // The shortest text that reads back as the same double.
        char digits[32];
        // 32 bytes hold any shortest double text, such as -1.7976931348623157e+308 with its 24
        // characters.
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        put(digits, qsizetype(end - digits));
    }
    put('\n');
}

QByteArray ExpositionWriter::finish()
{
    if (m_format == ExpositionFormat::OpenMetrics100)
        put("# EOF\n", 6);
    // Cuts off the unused tail of the buffer; m_used is reset so the writer starts over from
    // nothing.
    m_out.truncate(m_used);
    m_used = 0;
    return std::move(m_out);
}

QByteArray ExpositionWriter::labels(std::initializer_list<Label> labels)
{
    QByteArray out;
    // An empty list gives an empty set, so the sample is written without braces.
    if (labels.size() == 0)
        return out;
    out.append('{');
    bool first = true;
    // Names are copied without checks; only values are escaped.
    for (const auto &[name, value] : labels) {
        if (!first)
            out.append(',');
        first = false;
        append(out, name);
        out.append("=\"");
        appendEscaped(out, value);
        out.append('"');
    }
    out.append('}');
    return out;
}

void ExpositionWriter::appendEscaped(QByteArray &out, QStringView value)
{
    // Plain ASCII (MACs, port numbers, most names) is copied as it is.
    bool plain = true;
    for (const QChar c : value) {
        if (c.unicode() >= 0x80 || c == u'\\' || c == u'"' || c == u'\n') {
            plain = false;
            break;
        }
    }
    if (plain) {
        for (const QChar c : value)
            out.append(char(c.unicode()));
        return;
    }
    QStringEncoder encoder(QStringEncoder::Utf8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\') {
            out.append("\\\\");
        } else if (c == u'"') {
            out.append("\\\"");
        } else if (c == u'\n') {
            out.append("\\n");
        } else if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            out.append(encoder.encode(value.mid(i, 2)));
            ++i;
        } else if (c.isSurrogate()) {
            out.append("\xEF\xBF\xBD"); // U+FFFD for half a pair
        } else {
            out.append(encoder.encode(value.mid(i, 1)));
        }
    }
}
