#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Splits the configured alarm command into the program and its arguments, which
// are handed to the program as they are: no shell ever reads them.
//
//  - Words are separated by blanks (spaces or tabs).
//  - 'single quotes' keep everything between them as it is.
//  - "double quotes" keep everything between them except \" and \\, which stand
//    for " and \.
//  - Outside quotes a backslash keeps the next character as it is ("a\ b" is one
//    word "a b").
//  - Quoted and plain parts next to each other make one word; '' is an empty word.
//  - Nothing else is special: $, `, ~, *, ;, |, &, < and > are plain characters.
//
// An unterminated quote or a backslash at the very end gives nothing, and the
// reason in `error`.
namespace CommandWords {
std::optional<QStringList> split(const QString &text, QString *error = nullptr);
}
