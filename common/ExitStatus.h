#pragma once

#include <QString>

#include <span>

// One exit status of a program and what it means. Each program keeps one table of
// them, from which both its --help text and its man page's EXIT STATUS section are
// made, so the two cannot tell different stories.
struct ExitStatus {
    int code;
    const char *meaning;
};

namespace ExitStatusText {

// "Exit status:" and one entry a status, the meaning wrapped at 78 columns under
// itself:
//   Exit status:
//     0  ended normally ...
//        ... continued
QString help(std::span<const ExitStatus> statuses);

// The man page section in roff: ".SH EXIT STATUS", then ".TP" / ".B code" / meaning
// for each status, with the characters roff reads as requests or escapes escaped.
QString manSection(std::span<const ExitStatus> statuses);

// Text as roff shows it verbatim: backslashes and hyphens escaped, and a line that
// would start with a control character ('.' or '\'') protected.
QString roffEscaped(const QString &text);

} // namespace ExitStatusText
