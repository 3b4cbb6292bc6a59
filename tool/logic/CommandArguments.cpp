/*
 * Sorts command-line words into operands, option values and flags, checking each option name
 * against the two lists given. It returns the first error met, or no value when every word fits.
 */
#include "tool/logic/CommandArguments.h"

std::optional<QString> CommandArguments::split(const QStringList &arguments, const QStringList &withValue,
                                               const QStringList &flags, CommandArguments &into)
{
    into = CommandArguments{};
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        // "-" and any word with a single dash count as operands.
        if (optionsEnded || !word.startsWith(QLatin1String("--"))) {
            into.operands << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const int equals = word.indexOf(QLatin1Char('='));
        // Only the first '=' splits, so "--out=a=b" gives the value "a=b".
        const QString name = equals > 0 ? word.left(equals) : word;
        if (flags.contains(name)) {
            if (equals > 0)
                return QStringLiteral("%1 takes no value").arg(name);
            into.flags.insert(name);
        } else if (withValue.contains(name)) {
            // A repeated option keeps its last value. A value word is taken as it is, even one
            // starting with "--".
            if (equals > 0)
                into.values[name] = word.mid(equals + 1);
            else if (i + 1 < arguments.size())
                into.values[name] = arguments[++i];
            else
                return QStringLiteral("%1 needs a value").arg(name);
        } else {
            return QStringLiteral("unknown argument '%1'").arg(name);
        }
    }
    return std::nullopt;
}
