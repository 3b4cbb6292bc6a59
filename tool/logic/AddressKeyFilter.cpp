/*
 * Decides whether the text of one key press may go into an address box or a port box; both share
 * one check and differ only in the punctuation they allow.
 */
#include "tool/logic/AddressKeyFilter.h"

namespace {
bool accepts(const QString &typed, const QString &extra)
{
    if (typed.isEmpty())
        return true;
    for (const QChar c : typed) {
        // Backspace and other control characters pass this way, so editing is never blocked.
        if (c.category() == QChar::Other_Control)
            continue;
        if (!(c >= u'0' && c <= u'9') && !extra.contains(c))
            return false;
    }
    return true;
}
} // namespace

bool AddressKeyFilter::acceptsAddressKey(const QString &typed)
{
    return accepts(typed, QStringLiteral(".%'"));
}

bool AddressKeyFilter::acceptsPortKey(const QString &typed)
{
    return accepts(typed, QStringLiteral("%'"));
}
