#include "common/IniFile.h"

#include "common/TextFile.h"

#include <QFileInfo>

#include <algorithm>

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::exists() const { return QFileInfo::exists(m_path); }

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
    m_dirty = false;
    return true;
}

bool IniFile::save()
{
    if (!TextFile::writeAtomic(m_path, text()))
        return false;
    m_dirty = false;
    return true;
}

void IniFile::Section::reindex()
{
    keyIndex.clear();
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].isEntry) {
            const QString key = lines[i].name.toLower();
            if (!keyIndex.contains(key))
                keyIndex.insert(key, i);
        }
}

void IniFile::rebuildSectionIndex()
{
    m_sectionIndex.clear();
    for (int i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].hasHeader) {
            const QString key = m_sections[i].name.toLower();
            if (!m_sectionIndex.contains(key))
                m_sectionIndex.insert(key, i);
        }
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
    QString out;
    for (const Section &section : m_sections) {
        if (section.hasHeader) {
            out += section.header;
            out += QStringLiteral("\r\n");
        }
        for (const Line &line : section.lines) {
            out += line.raw;
            out += QStringLiteral("\r\n");
        }
    }
    return out;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    const auto it = m_sectionIndex.constFind(name.trimmed().toLower());
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[*it];
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    const auto it = m_sectionIndex.constFind(name.trimmed().toLower());
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[*it];
}

const IniFile::Line *IniFile::findEntry(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    const auto it = s->keyIndex.constFind(key.trimmed().toLower());
    return it == s->keyIndex.constEnd() ? nullptr : &s->lines[*it];
}

QString IniFile::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Line *line = findEntry(section, key);
    if (!line)
        return defaultValue;
    QString value = line->value;
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

int IniFile::readInt(const QString &section, const QString &key, int defaultValue) const
{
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
    for (; i < value.size() && value[i].isDigit() && result < 0x7fffffff; ++i)
        result = result * 10 + value[i].digitValue();
    result = std::min<qint64>(result, 0x7fffffff);
    return int(negative ? -result : result);
}

bool IniFile::hasSection(const QString &section) const { return findSection(section) != nullptr; }

bool IniFile::hasKey(const QString &section, const QString &key) const { return findEntry(section, key) != nullptr; }

void IniFile::write(const QString &section, const QString &key, const QString &value)
{
    Line entry;
    entry.isEntry = true;
    entry.name = key.trimmed();
    entry.value = value.trimmed();
    entry.raw = entry.name + '=' + entry.value;

    Section *s = findSection(section);
    if (!s) {
        Section fresh;
        fresh.hasHeader = true;
        fresh.name = section.trimmed();
        fresh.header = '[' + fresh.name + ']';
        fresh.lines.append(entry);
        fresh.reindex();
        m_sections.append(fresh);
        m_sectionIndex.insert(fresh.name.toLower(), int(m_sections.size()) - 1);
        m_dirty = true;
        return;
    }
    const auto it = s->keyIndex.constFind(entry.name.toLower());
    if (it != s->keyIndex.constEnd()) {
        Line &line = s->lines[*it];
        if (line.value == entry.value)
            return;
        line.value = entry.value;
        line.raw = line.name + '=' + entry.value;
        m_dirty = true;
        return;
    }
    // After the section's last non-blank line, so blank lines stay between sections.
    int insertAt = int(s->lines.size());
    while (insertAt > 0 && !s->lines[insertAt - 1].isEntry && s->lines[insertAt - 1].raw.trimmed().isEmpty())
        --insertAt;
    if (insertAt == s->lines.size()) {
        s->lines.append(entry);
        s->keyIndex.insert(entry.name.toLower(), insertAt);
    } else {
        s->lines.insert(insertAt, entry);
        s->reindex();
    }
    m_dirty = true;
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
    const auto it = s->keyIndex.constFind(key.trimmed().toLower());
    if (it == s->keyIndex.constEnd())
        return;
    s->lines.removeAt(*it);
    s->reindex();
    m_dirty = true;
}

void IniFile::removeSection(const QString &section)
{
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
