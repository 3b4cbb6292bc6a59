#pragma once

#include "common/Prompter.h"
#include "monitor/core/SettingsStore.h"

#include <QFont>

// The scope font between its three forms: the settings record, the font dialog's
// choice and a QFont (style bits 1 bold, 2 italic, 4 underline, 8 strike-out).
namespace ScopeFont {
inline QFont toFont(const FontChoice &c)
{
    QFont font(c.family);
    font.setPointSize(c.pointSize > 0 ? c.pointSize : 14);
    font.setBold(c.style & 1);
    font.setItalic(c.style & 2);
    font.setUnderline(c.style & 4);
    font.setStrikeOut(c.style & 8);
    return font;
}
inline FontChoice choice(const ScopeDisplaySettings &s) { return {s.fontName, s.fontSize, s.fontStyle}; }
inline QFont toFont(const ScopeDisplaySettings &s) { return toFont(choice(s)); }
} // namespace ScopeFont
