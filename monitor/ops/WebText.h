#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Texts that came from devices (names, model, firmware, event lines) on their way
// into a web page or its JSON. None of them may break the markup, run as script,
// reorder the text around it or leave the output invalid UTF-8.
namespace WebText {

// Whether a character is one a page shows as an escape rather than as itself:
// control characters (C0, DEL, C1), the line and paragraph separators, and the
// marks that change how the text around them reads (VisibleText: embeddings,
// overrides, isolates, direction marks, the byte-order mark), which could make a
// name read as something it is not.
bool isHidden(char32_t c);

// The text as a page shows it: each hidden character as a visible escape in the
// style of the logs ("\r", "\n", "\t", "\x1B", "\u202E"), and a lone surrogate
// (text that is not valid UTF-16) as U+FFFD. The script of the page does the same.
QString visible(QStringView text);

// visible(text) escaped for HTML text and attribute values (&, <, >, " and '),
// appended as UTF-8.
void appendHtml(QByteArray &out, QStringView text);
QByteArray html(QStringView text);

// The text as a JSON string with its quotes, appended as UTF-8: the characters
// JSON requires escaped, every hidden character and <, >, & as \u escapes (so the
// JSON stays inert even if a browser took it for HTML), a lone surrogate as \uFFFD.
// The text itself is kept: a reader of the JSON gets the device's own text.
void appendJson(QByteArray &out, QStringView text);

} // namespace WebText
