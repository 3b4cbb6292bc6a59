#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringView>

// What the status page and the device page share: the frame of the document, the
// time format, and the headers that keep the page from loading or running anything
// that is not its own.
namespace WebPage {

// The Content-Security-Policy of every page: its script, style and data from this
// server only, no inline script or style, no plugins, frames, forms or base URL.
QByteArray contentSecurityPolicy();

// The document up to and including <main>. `page` names the page for the script
// ("fleet", "device", "missing"); `source` is the JSON it refreshes itself from
// (empty: none); `asOf` is when the data was taken. `title` is escaped here.
QByteArray begin(QStringView title, const char *page, const QByteArray &source, const QDateTime &asOf,
                 qsizetype expectedBytes = 4096);
// From </main> to the end.
void end(QByteArray &out);

// "2007-05-09 10:11:12" in the monitor's local time; "–" when invalid.
QByteArray time(const QDateTime &time);

// An attribute-safe fragment: "/device/" followed by the MAC text, percent-encoded and escaped.
QByteArray deviceHref(const QString &mac);

// <td class="CLASS" data-label="LABEL"> (the label heads the value on a phone's card).
void openCell(QByteArray &out, const char *cls, const char *label);
// A whole cell of text from a device: <td ...><bdi>TEXT</bdi></td>, the text escaped.
void textCell(QByteArray &out, const char *cls, const char *label, QStringView text);
// A whole cell of markup made by this program.
void cell(QByteArray &out, const char *cls, const char *label, const QByteArray &html);

} // namespace WebPage
