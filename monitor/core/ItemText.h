#pragma once

#include <QString>

// The value of an item in a "Key=Value;Key=Value" text: the first item that begins
// with the key text (with its "="; spaces before it allowed), up to the next ";" or
// the end. A key inside another key does not count: "DNS=" does not match inside
// "DDNS=", nor "No=" inside "Socket_No=". Missing: empty.
QString itemValue(const QString &text, const QString &keyWithEquals);
