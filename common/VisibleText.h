#pragma once

#include <QString>

// Characters that show nothing themselves but change how the text around them reads:
// the bidirectional marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) and the byte-order mark U+FEFF. A device name
// holding U+202E would read backwards, with the MAC text after it, in a tree label, a
// window or a log line. Windows show such text through show(); logs escape them.
namespace VisibleText {

bool isHiddenMark(char32_t c);
// The text with every hidden mark written out as "<U+202E>"; other text unchanged.
QString show(const QString &text);

} // namespace VisibleText
