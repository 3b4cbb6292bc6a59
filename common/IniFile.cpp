/*
 * Keeps an INI file as an ordered list of sections, each an ordered list of lines, so that saving
 * writes back every untouched line exactly as read and only changed entries as name=value. Section
 * 0 holds the lines before the first header once text is parsed. Each section, and the file, keep
 * two hashes of the first occurrence of a name: one as written and one lowercased. Look-ups try
 * the cheap exact hash first, then the folded one. Writes go through writeIn, which edits the
 * found line or inserts one, keeps both hashes right and sets m_dirty; load and save clear it.
 */
#include "common/IniFile.h"

#include "common/TextCodec.h"
#include "common/TextFile.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::exists() const { return QFileInfo::exists(m_path); }

// Clears all state first, so a failed read leaves an empty file rather than the old content; a
// missing file is not an error and loads as empty, with no preamble section.
bool IniFile::load()
{
    m_sections.clear();
    m_sectionIndex.clear();
    m_dirty = false;
    if (!exists())
        return true;
    QString content;
    if (!TextFile::read(m_path, content))
        return false;
    setText(content);
    // setText marks the text as changed; content just read from disk is not.
    m_dirty = false;
    return true;
}

bool IniFile::save(QString *error)
{
    // Nothing is marked clean unless the whole text was written; on failure m_dirty stays as it
    // was.
    if (!TextFile::writeAtomic(m_path, text(), error))
        return false;
    m_dirty = false;
    return true;
}

// Look-ups try the name as written first (no case folding, which is what costs),
// then without regard to case. The exact index only holds the spelling of the
// first match, so both ways find the same line.
int IniFile::Section::findKey(const QString &key) const
{
    const auto exact = keyIndexExact.constFind(key);
    if (exact != keyIndexExact.constEnd())
        return *exact;
    const auto folded = keyIndex.constFind(key.trimmed().toLower());
    return folded == keyIndex.constEnd() ? -1 : *folded;
}

void IniFile::Section::reindex()
{
    // Only the first line of each name, compared without case, is indexed, so look-ups always find
    // the first; a later repeat only sets repeatsKeys, which stops writeIn from trusting a guessed
    // line.
    keyIndex.clear();
    keyIndexExact.clear();
    repeatsKeys = false;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].isEntry) {
            const QString key = lines[i].name.toLower();
            if (!keyIndex.contains(key)) {
                keyIndex.insert(key, i);
                keyIndexExact.insert(lines[i].name, i);
            } else {
                repeatsKeys = true;
            }
        }
}

void IniFile::rebuildSectionIndex()
{
    m_sectionIndex.clear();
    m_sectionIndexExact.clear();
    // Indexes shift when sections are added or removed, so the cached hit is dropped with them.
    m_lastSection = -1;
    for (int i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].hasHeader) {
            const QString key = m_sections[i].name.toLower();
            // As with keys, the first section of a name wins; a repeated header stays in the text
            // but is never found.
            if (!m_sectionIndex.contains(key)) {
                m_sectionIndex.insert(key, i);
                m_sectionIndexExact.insert(m_sections[i].name, i);
            }
        }
}

int IniFile::findSectionIndex(const QString &name) const
{
    // The section found last was the first match of some spelling; a name equal to
    // its own is the same spelling folded, so it is still the first match.
    if (m_lastSection >= 0 && m_lastSection < m_sections.size() && m_sections[m_lastSection].name == name)
        return m_lastSection;
    auto exact = m_sectionIndexExact.constFind(name);
    int found = -1;
    if (exact != m_sectionIndexExact.constEnd()) {
        found = *exact;
    } else {
        const auto folded = m_sectionIndex.constFind(name.trimmed().toLower());
        found = folded == m_sectionIndex.constEnd() ? -1 : *folded;
    }
    // A miss is cached too, as -1, which the check above never matches.
    m_lastSection = found;
    return found;
}

void IniFile::setText(const QString &content)
{
    m_sections.clear();
    m_sections.append(Section{}); // lines before the first header
    QStringList rows = content.split('\n');
    // A final line end does not start another (empty) line.
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    for (QString row : rows) {
        if (row.endsWith('\r'))
            row.chop(1);
        const QString trimmed = row.trimmed();
        // A header needs a ']' after the '['; '[a' without one falls through and is kept as a
        // plain line. The header row is kept raw, so its spacing survives a save.
        if (trimmed.startsWith('[')) {
            const int close = trimmed.indexOf(']');
            if (close > 0) {
                Section section;
                section.hasHeader = true;
                section.name = trimmed.mid(1, close - 1).trimmed();
                section.header = row;
                m_sections.append(section);
                continue;
            }
        }
        Line line;
        line.raw = row;
        // Example: '  Port = 5000 ' gives name 'Port' and value '5000' with raw kept as is; ';'
        // lines, lines without '=' and '=x' stay non-entries.
        if (!trimmed.startsWith(';')) {
            const int eq = row.indexOf('=');
            if (eq > 0 && !row.left(eq).trimmed().isEmpty()) {
                line.isEntry = true;
                line.name = row.left(eq).trimmed();
                line.value = row.mid(eq + 1).trimmed();
            }
        }
        m_sections.last().lines.append(line);
    }
    for (Section &section : m_sections)
        section.reindex();
    rebuildSectionIndex();
    m_dirty = true;
}

QString IniFile::text() const
{
    // The size is worked out first so out grows once; the preamble section counts two characters
    // for a header it never writes.
    qsizetype size = 0;
    for (const Section &section : m_sections) {
        size += section.header.size() + 2;
        for (const Line &line : section.lines)
            size += (line.fromParts ? line.name.size() + 1 + line.value.size() : line.raw.size()) + 2;
    }
    QString out;
    out.reserve(size);
    for (const Section &section : m_sections) {
        if (section.hasHeader) {
            out += section.header;
            out += QStringLiteral("\r\n");
        }
        for (const Line &line : section.lines) {
            // Changed or new entries are written as name=value with no spaces; every other line
            // goes back exactly as read, and every line ends in CRLF whatever the file used.
            if (line.fromParts) {
                out += line.name;
                out += QLatin1Char('=');
                out += line.value;
            } else {
                out += line.raw;
            }
            out += QStringLiteral("\r\n");
        }
    }
    return out;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    const int i = findSectionIndex(name);
    return i < 0 ? nullptr : &m_sections[i];
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    const int i = findSectionIndex(name);
    return i < 0 ? nullptr : &m_sections[i];
}

const IniFile::Line *IniFile::findEntry(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    const int i = s->findKey(key);
    return i < 0 ? nullptr : &s->lines[i];
}

QString IniFile::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Line *line = findEntry(section, key);
    if (!line)
        return defaultValue;
    QString value = line->value;
    // One pair of surrounding double quotes is removed: '"a b"' reads as 'a b', while a lone '"'
    // stays.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

int IniFile::readInt(const QString &section, const QString &key, int defaultValue) const
{
    // A key that is present but empty reads as 0, not as the default.
    if (!findEntry(section, key))
        return defaultValue;
    // Like the profile functions: leading digits count, anything else reads as 0.
    const QString value = read(section, key);
    int i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    qint64 result = 0;
    // Digits stop being read once the result reaches 2147483647, so qint64 never overflows: '12ab'
    // gives 12, 'x' gives 0, '99999999999' gives 2147483647 and '-99999999999' gives -2147483647;
    // quotes were removed first, so '"42"' gives 42.
    for (; i < value.size() && value[i].isDigit() && result < 0x7fffffff; ++i)
        result = result * 10 + value[i].digitValue();
    result = std::min<qint64>(result, 0x7fffffff);
    return int(negative ? -result : result);
}

bool IniFile::hasSection(const QString &section) const { return findSection(section) != nullptr; }

bool IniFile::hasKey(const QString &section, const QString &key) const { return findEntry(section, key) != nullptr; }

bool IniFile::isValidSectionName(const QString &section)
{
    const QString name = section.trimmed();
    // These rules make a written header read back as the same name: a ']' would end it early.
    return !name.isEmpty() && !name.contains(QLatin1Char(']')) && !TextCodec::holdsControlCharacter(name);
}

bool IniFile::isValidKeyName(const QString &key)
{
    const QString name = key.trimmed();
    // An '=' would split the line, and a leading '[' or ';' would make it a header or comment on
    // the next load.
    return !name.isEmpty() && !name.contains(QLatin1Char('=')) && !name.startsWith(QLatin1Char('['))
        && !name.startsWith(QLatin1Char(';')) && !TextCodec::holdsControlCharacter(name);
}

bool IniFile::write(const QString &section, const QString &key, const QString &value)
{
    return writeIn(findSection(section), section, key, value, nullptr);
}

void IniFile::writeRun(const QString &section, const QString *keys, const QString *const *values, int count,
                       bool *changed)
{
    Section *s = nullptr;
    int next = -1;
    // A section made by the first writeIn is only picked up on the next turn, since writeIn does
    // not hand it back.
    for (int i = 0; i < count; ++i) {
        if (!s)
            s = findSection(section); // a first key may have made it
        // next carries the line after the last key written, so keys given in file order each match
        // their guess without a hash look-up; changed must hold count entries.
        changed[i] = writeIn(s, section, keys[i], *values[i], &next);
    }
}

bool IniFile::writeIn(Section *s, const QString &section, const QString &key, const QString &value, int *next)
{
    // A value that needs neither trimming nor escaping, the usual one, is taken as it is.
    const bool clean = value.isEmpty()
        || (!value.front().isSpace() && !value.back().isSpace() && !TextCodec::holdsControlCharacter(value));
    QString cleaned;
    // Only values with outer spaces or control characters pay for trimming and escaping through
    // TextCodec.
    if (!clean)
        cleaned = TextCodec::escapeControlCharacters(value.trimmed());
    const QString &trimmedValue = clean ? value : cleaned;
    if (s) {
        // The common case, an existing key, costs one hash look-up and no new line;
        // none when it is on the line the caller guessed. Without repeated keys the
        // line holding the key as written is the one a look-up would find.
        int existing = -1;
        // With repeated keys the guessed line may be a later repeat rather than the first match,
        // so the guess is skipped.
        if (next && *next >= 0 && *next < s->lines.size() && !s->repeatsKeys) {
            const Line &guess = std::as_const(s->lines)[*next];
            if (guess.isEntry && guess.name == key)
                existing = *next;
        }
        if (existing < 0)
            existing = s->findKey(key);
        if (next)
            *next = existing >= 0 ? existing + 1 : -1;
        if (existing >= 0) {
            Line &line = s->lines[existing];
            // An unchanged value returns false and leaves m_dirty alone.
            if (line.value == trimmedValue)
                return false;
            line.value = trimmedValue;
            // The line is now written from name and value, so its original spacing is lost.
            line.fromParts = true;
            line.raw.clear();
            m_dirty = true;
            return true;
        }
    }

    // Names already in the file were read as names; new ones must read back the same.
    if (!isValidKeyName(key) || (!s && !isValidSectionName(section)))
        return false;
    Line entry;
    entry.isEntry = true;
    entry.name = key.trimmed();
    entry.value = trimmedValue;
    entry.fromParts = true;
    // A new section is appended at the end of the file, with the entry as its only line.
    if (!s) {
        Section fresh;
        fresh.hasHeader = true;
        fresh.name = section.trimmed();
        fresh.header = '[' + fresh.name + ']';
        fresh.lines.append(entry);
        fresh.reindex();
        m_sections.append(fresh);
        const int index = int(m_sections.size()) - 1;
        const QString folded = fresh.name.toLower();
        if (!m_sectionIndex.contains(folded)) {
            m_sectionIndex.insert(folded, index);
            m_sectionIndexExact.insert(fresh.name, index);
        }
        m_dirty = true;
        return true;
    }
    // After the section's last non-blank line, so blank lines stay between sections.
    int insertAt = int(s->lines.size());
    // Trailing blank lines are skipped; an entry whose raw was cleared is caught by isEntry first.
    // Example: lines 'a=1', '', '' give insertAt 1.
    while (insertAt > 0 && !s->lines[insertAt - 1].isEntry && s->lines[insertAt - 1].raw.trimmed().isEmpty())
        --insertAt;
    // Appending keeps every index valid, so only the new key is added; inserting in the middle
    // shifts later lines, which needs a full reindex.
    if (insertAt == s->lines.size()) {
        s->lines.append(entry);
        s->keyIndex.insert(entry.name.toLower(), insertAt);
        s->keyIndexExact.insert(entry.name, insertAt);
    } else {
        s->lines.insert(insertAt, entry);
        s->reindex();
    }
    m_dirty = true;
    return true;
}

void IniFile::writeInt(const QString &section, const QString &key, int value)
{
    write(section, key, QString::number(value));
}

void IniFile::removeKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    const int i = s->findKey(key);
    if (i < 0)
        return;
    // Only the first match goes; a repeat of the same key then becomes the one found.
    s->lines.removeAt(i);
    s->reindex();
    m_dirty = true;
}

void IniFile::removeSection(const QString &section)
{
    // Looked up by the folded name only; the exact index and the cache are rebuilt below because
    // all later positions shift.
    const auto it = m_sectionIndex.constFind(section.trimmed().toLower());
    if (it == m_sectionIndex.constEnd())
        return;
    m_sections.removeAt(*it);
    rebuildSectionIndex();
    m_dirty = true;
}

QStringList IniFile::sections() const
{
    QStringList out;
    // Names come in file order with repeats included, though only the first of a name can be read
    // or written.
    for (const Section &section : m_sections)
        if (section.hasHeader)
            out << section.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const Section *s = findSection(section);
    if (!s)
        return out;
    for (const Line &line : s->lines)
        if (line.isEntry)
            out << line.name;
    return out;
}
