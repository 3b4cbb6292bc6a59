/*
 * Splits a command line into words in one left-to-right pass, building the current word as it
 * goes. Blanks end a word only when one has started, so runs of blanks make no empty words. Quotes
 * and backslashes add to the current word rather than starting a new one. For example, say "a\"b"
 * 'c d'x gives say, a"b and c dx.
 */
#include "monitor/alarms/CommandWords.h"

namespace CommandWords {

std::optional<QStringList> split(const QString &text, QString *error)
{
    QStringList words;
    QString word;
    bool inWord = false; // also true for a word made only of quotes ('' or "")
    auto fail = [error](const QString &why) -> std::optional<QStringList> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u' ' || c == u'\t') {
            if (inWord) {
                words << word;
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Set before the quote cases, so that '' or "" alone still counts as a word, although an
        // empty one.
        inWord = true;
        if (c == u'\\') {
            if (i + 1 >= n)
                return fail(QStringLiteral("a backslash at the end"));
            word += text.at(++i);
        } else if (c == u'\'') {
            // Inside single quotes nothing is special, so the next single quote always ends them.
            const qsizetype end = text.indexOf(u'\'', i + 1);
            if (end < 0)
                return fail(QStringLiteral("a single quote without its end"));
            word += QStringView(text).mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            for (; j < n && text.at(j) != u'"'; ++j) {
                if (text.at(j) == u'\\' && j + 1 < n && (text.at(j + 1) == u'"' || text.at(j + 1) == u'\\'))
                    ++j;
                word += text.at(j);
            }
            if (j >= n)
                return fail(QStringLiteral("a double quote without its end"));
            i = j;
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

} // namespace CommandWords
