#pragma once

#include <QString>

// The value of an item in a "Key=Value;Key=Value" text: the first occurrence of the
// key text (with its "=") anywhere in the text, up to the next ";" or the end.
// The search is plain text, so "DNS=" also matches inside "DDNS=". Missing: empty.
QString itemValue(const QString &text, const QString &keyWithEquals);
