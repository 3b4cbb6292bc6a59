/*
 * Stands in for dialogs when nobody can answer: messages and confirmations go out through tell,
 * confirm logs the No it gives and returns false, and each input, file, font or colour request
 * returns no value, as a cancel would.
 */
#include "monitor/app/HeadlessPrompter.h"

#include <cstdio>

void HeadlessPrompter::tell(const QString &text)
{
    QString line = text;
    // Each carriage return becomes a space, so no carriage return splits the printed line.
    line.replace('\r', ' ');
    std::fprintf(stderr, "corvanel: %s\n", qPrintable(line));
    if (logLine)
        logLine(line);
}

void HeadlessPrompter::message(Box, const QString &text, const QString &) { tell(text); }

bool HeadlessPrompter::confirm(const QString &text, const QString &)
{
    tell(text + " -> No");
    return false;
}

std::optional<QString> HeadlessPrompter::inputText(const QString &, const QString &, const QString &) { return std::nullopt; }
std::optional<QString> HeadlessPrompter::openFileName(const QString &, const QString &, const QString &) { return std::nullopt; }
std::optional<QString> HeadlessPrompter::saveFileName(const QString &, const QString &, const QString &) { return std::nullopt; }
std::optional<FontChoice> HeadlessPrompter::chooseFont(const FontChoice &) { return std::nullopt; }
std::optional<quint32> HeadlessPrompter::chooseColour(quint32) { return std::nullopt; }
