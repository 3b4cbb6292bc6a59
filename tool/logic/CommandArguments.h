#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The words after a sub-command, options and operands in any order, as is usual on the
// command line: "--name value" or "--name=value" for an option that takes a value,
// "--name" for a flag, and anything else ("-" included) an operand; after "--" every
// word is an operand (a file whose name starts with "--").
struct CommandArguments {
    QStringList operands;
    QMap<QString, QString> values; // options that take a value, by name
    QSet<QString> flags;           // options given without a value

    // An error text for an unknown option, a missing value or a flag given one.
    static std::optional<QString> split(const QStringList &arguments, const QStringList &withValue,
                                        const QStringList &flags, CommandArguments &into);
};
