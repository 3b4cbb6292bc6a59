#pragma once

#include <QByteArray>

// The two text formats a scraper may ask for: the classic text format 0.0.4 and
// OpenMetrics 1.0.0.
enum class ExpositionFormat { Text004, OpenMetrics100 };

namespace Exposition {

// The format an Accept header asks for: OpenMetrics 1.0.0 when it ranks that
// above the text format (version 1.0.0 or none given), the text format otherwise,
// also for a missing or unreadable header.
ExpositionFormat negotiate(const QByteArray &accept);

// The Content-Type of a page in the format.
QByteArray contentType(ExpositionFormat format);

} // namespace Exposition
