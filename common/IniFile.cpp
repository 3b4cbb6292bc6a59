#include "common/IniFile.h"

#include "common/TextFile.h"

#include <QFileInfo>

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::exists() const { return QFileInfo::exists(m_path); }

bool IniFile::load()
{
    m_lines.clear();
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

void IniFile::setText(const QString &content)
{
    m_lines.clear();
    QStringList rows = content.split('\n');
    // A final line end does not start another (empty) line.
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    for (QString row : rows) {
        if (row.endsWith('\r'))
            row.chop(1);
        Line line;
        line.raw = row;
        const QString trimmed = row.trimmed();
        if (trimmed.startsWith('[')) {
            const int close = trimmed.indexOf(']');
            if (close > 0) {
                line.kind = Line::Section;
                line.name = trimmed.mid(1, close - 1).trimmed();
            }
        } else if (!trimmed.startsWith(';')) {
            const int eq = row.indexOf('=');
            if (eq > 0 && !row.left(eq).trimmed().isEmpty()) {
                line.kind = Line::Entry;
                line.name = row.left(eq).trimmed();
                line.value = row.mid(eq + 1).trimmed();
            }
        }
        m_lines.append(line);
    }
    m_dirty = true;
}

QString IniFile::lineText(const Line &line)
{
    // Lines nobody changed are written back exactly as they were read.
    return line.raw;
}

QString IniFile::text() const
{
    QString out;
    for (const Line &line : m_lines) {
        out += lineText(line);
        out += QStringLiteral("\r\n");
    }
    return out;
}

int IniFile::findSection(const QString &section) const
{
    const QString wanted = section.trimmed();
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Section && m_lines[i].name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::sectionEnd(int sectionIndex) const
{
    int i = sectionIndex + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::Section)
        ++i;
    return i;
}

int IniFile::findKey(int sectionIndex, const QString &key) const
{
    const QString wanted = key.trimmed();
    const int end = sectionEnd(sectionIndex);
    for (int i = sectionIndex + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry && m_lines[i].name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString IniFile::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int s = findSection(section);
    if (s < 0)
        return defaultValue;
    const int k = findKey(s, key);
    if (k < 0)
        return defaultValue;
    QString value = m_lines[k].value;
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

int IniFile::readInt(const QString &section, const QString &key, int defaultValue) const
{
    const int s = findSection(section);
    if (s < 0 || findKey(s, key) < 0)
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

bool IniFile::hasSection(const QString &section) const { return findSection(section) >= 0; }

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    const int s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

void IniFile::write(const QString &section, const QString &key, const QString &value)
{
    Line entry;
    entry.kind = Line::Entry;
    entry.name = key.trimmed();
    entry.value = value.trimmed();
    entry.raw = entry.name + '=' + entry.value;
    const int s = findSection(section);
    if (s < 0) {
        Line header;
        header.kind = Line::Section;
        header.name = section.trimmed();
        header.raw = '[' + header.name + ']';
        m_lines.append(header);
        m_lines.append(entry);
        m_dirty = true;
        return;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        if (m_lines[k].value == entry.value)
            return;
        m_lines[k].value = entry.value;
        m_lines[k].raw = m_lines[k].name + '=' + entry.value;
        m_dirty = true;
        return;
    }
    // After the section's last non-blank line, so trailing blank lines stay between sections.
    int insertAt = sectionEnd(s);
    while (insertAt - 1 > s && m_lines[insertAt - 1].kind == Line::Other && m_lines[insertAt - 1].raw.trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, entry);
    m_dirty = true;
}

void IniFile::writeInt(const QString &section, const QString &key, int value)
{
    write(section, key, QString::number(value));
}

void IniFile::removeKey(const QString &section, const QString &key)
{
    const int s = findSection(section);
    if (s < 0)
        return;
    const int k = findKey(s, key);
    if (k < 0)
        return;
    m_lines.removeAt(k);
    m_dirty = true;
}

void IniFile::removeSection(const QString &section)
{
    const int s = findSection(section);
    if (s < 0)
        return;
    m_lines.remove(s, sectionEnd(s) - s);
    m_dirty = true;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line &line : m_lines)
        if (line.kind == Line::Section)
            out << line.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry)
            out << m_lines[i].name;
    return out;
}
