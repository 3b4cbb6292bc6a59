#pragma once

#include "monitor/ops/ExpositionFormat.h"

#include <QByteArray>
#include <QStringView>

#include <initializer_list>
#include <string_view>
#include <utility>

// Writes a metrics page, family by family, in either text format. Callers name
// each family once (its samples follow at once, as both formats require) and pass
// label sets made by labels(), so a set shared by several families is escaped once.
//
// Names follow the conventions: a counter family is named without "_total" and its
// samples get it; an info family is named without "_info", its samples get it (in
// the text format 0.0.4 it is a gauge named with "_info").
class ExpositionWriter {
public:
    enum class Type { Gauge, Counter, Info };
    using Label = std::pair<std::string_view, QStringView>;

    explicit ExpositionWriter(ExpositionFormat format, qsizetype expectedBytes = 0);

    ExpositionFormat format() const { return m_format; }

    // Starts a family: HELP and TYPE (and UNIT in OpenMetrics when given; the name
    // must then end with "_" + unit).
    void family(std::string_view name, Type type, std::string_view help, std::string_view unit = {});
    // One sample of the current family; `labels` as labels() made it, or empty.
    void sample(const QByteArray &labels, quint64 value);
    void sample(const QByteArray &labels, double value);

    // The page; OpenMetrics ends with "# EOF".
    QByteArray finish();

    // A label set as the formats write it: {name="value",...}, each value escaped.
    static QByteArray labels(std::initializer_list<Label> labels);
    // A label value escaped: backslash, double quote and line feed as \\, \" and \n.
    // Text that is not valid UTF-16 (a lone surrogate) becomes U+FFFD, so the page
    // is always valid UTF-8.
    static void appendEscaped(QByteArray &out, QStringView value);

private:
    // Appends without Qt's checks on every call: a page is tens of thousands of lines.
    void put(const char *data, qsizetype size);
    void put(const QByteArray &bytes) { put(bytes.constData(), bytes.size()); }
    void put(char c) { put(&c, 1); }

    ExpositionFormat m_format;
    QByteArray m_out;       // sized ahead; m_used bytes of it are the page
    qsizetype m_used = 0;
    QByteArray m_sampleName; // the current family's sample name
};
