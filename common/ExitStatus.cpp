#include "common/ExitStatus.h"

#include <QStringList>

namespace ExitStatusText {

namespace {

constexpr int Width = 78;
const QString Indent = QStringLiteral("  ");

// Words of `text` laid out in lines of at most `width` characters (a longer word
// gets a line of its own).
QStringList wrapped(const QString &text, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

QString help(std::span<const ExitStatus> statuses)
{
    QString out = QStringLiteral("Exit status:\n");
    for (const ExitStatus &status : statuses) {
        const QString code = QString::number(status.code).leftJustified(3);
        const QString hanging(Indent.size() + code.size(), ' ');
        const QStringList lines = wrapped(QString::fromUtf8(status.meaning), Width - int(hanging.size()));
        for (int i = 0; i < lines.size(); ++i)
            out += (i == 0 ? Indent + code : hanging) + lines[i] + '\n';
    }
    return out;
}

QString roffEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == '\\')
            out += QStringLiteral("\\e");
        else if (c == '-')
            out += QStringLiteral("\\-");
        else
            out += c;
    }
    // A line starting with '.' or '\'' would be read as a request; \& is an empty
    // glyph that keeps it text.
    if (out.startsWith('.') || out.startsWith('\''))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

QString manSection(std::span<const ExitStatus> statuses)
{
    QString out = QStringLiteral(".SH EXIT STATUS\n");
    for (const ExitStatus &status : statuses) {
        out += QStringLiteral(".TP\n.B %1\n").arg(status.code);
        out += roffEscaped(QString::fromUtf8(status.meaning)) + '\n';
    }
    return out;
}

} // namespace ExitStatusText
