/*
 * Writes the frame that the HTML pages share. begin returns a buffer holding the head, the links
 * to the three static files and the opening of body and main. Callers then append their content,
 * using the cell helpers for table cells, and finish with end, which adds the footer and closing
 * tags. time formats timestamps and deviceHref builds device links.
 */
#include "monitor/ops/WebPage.h"

#include "monitor/ops/WebText.h"

#include <QUrl>

namespace WebPage {

QByteArray contentSecurityPolicy()
{
    // Every source is same-origin, which matches the static icon, style and script that begin
    // links to.
    return QByteArrayLiteral("default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                             "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
}

QByteArray begin(QStringView title, const char *page, const QByteArray &source, const QDateTime &asOf,
                 qsizetype expectedBytes)
{
    QByteArray out;
    out.reserve(expectedBytes);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    WebText::appendHtml(out, title);
    out += "</title>\n<link rel=\"icon\" href=\"/static/icon.svg\" type=\"image/svg+xml\">\n"
           "<link rel=\"stylesheet\" href=\"/static/status.css\">\n"
           "<script src=\"/static/status.js\" defer></script>\n";
    // Without scripts the page still shows the data, and reloads itself now and then.
    if (!source.isEmpty())
        out += "<noscript><meta http-equiv=\"refresh\" content=\"10\"></noscript>\n";
    // page is appended unescaped, so it must be a fixed word from this program.
    out += "</head>\n<body data-page=\"";
    out += page;
    out += "\" data-source=\"";
    out += source; // made by this program, never from a device
    out += "\">\n<header class=\"top\"><a class=\"home\" href=\"/\">Corvanel</a><span id=\"live\" class=\"live\">";
    // An invalid asOf leaves the live span empty.
    if (asOf.isValid())
        out += "As of " + time(asOf);
    out += "</span></header>\n<main>\n";
    return out;
}

void end(QByteArray &out)
{
    // The version macro is joined to the string literal at compile time, so it must expand to a
    // string literal.
    out += "</main>\n<footer>Corvanel " CORVANEL_VERSION_TEXT
           " · <a href=\"/api/v1/fleet\">JSON</a> · <a href=\"/metrics\">Metrics</a></footer>\n</body>\n</html>\n";
}

QByteArray time(const QDateTime &time)
{
    if (!time.isValid())
        return QByteArrayLiteral("\xE2\x80\x93"); // an en dash
    // The format yields only digits, dashes, colons and a space, so toLatin1 loses nothing.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

QByteArray deviceHref(const QString &mac)
{
    // Percent-encodes first and then HTML-escapes the result for use inside an attribute;
    // "0011223344AA" passes through both unchanged.
    return "/device/" + WebText::html(QString::fromLatin1(QUrl::toPercentEncoding(mac)));
}

void openCell(QByteArray &out, const char *cls, const char *label)
{
    out += "<td class=\"";
    out += cls;
    out += "\" data-label=\"";
    out += label;
    out += "\">";
}

void textCell(QByteArray &out, const char *cls, const char *label, QStringView text)
{
    openCell(out, cls, label);
    out += "<bdi>";
    WebText::appendHtml(out, text);
    out += "</bdi></td>";
}

// html is inserted as it is, with no escaping.
void cell(QByteArray &out, const char *cls, const char *label, const QByteArray &html)
{
    openCell(out, cls, label);
    out += html;
    out += "</td>";
}

} // namespace WebPage
