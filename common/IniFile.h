#pragma once

#include <QString>
#include <QStringList>
#include <QList>

// An INI file with the semantics of the Windows profile functions, so that files
// written by either side read the same:
//  - sections and keys match without regard to case;
//  - names and values are trimmed; one pair of surrounding double quotes is
//    removed from a value when it is read;
//  - a missing file, section or key reads as the default;
//  - a new key goes at the end of its section, a new section at the end of the
//    file, with no blank line added; an empty value is written "key=";
//  - every other line (comments, text before the first section) is kept;
//  - CR LF on write, CR LF or LF on read.
//
// The file is held in memory. load() reads it, save() writes it whole through a
// temporary file renamed over the old one. Callers that want write-through
// behaviour call save() after each change; callers that write often (the device
// detail file) save coalesced.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    // Reads the file from disk; a missing file gives an empty document.
    // Returns false only when the file exists but cannot be read.
    bool load();
    // Writes the whole document to disk atomically. Clears the dirty flag on success.
    bool save();
    bool exists() const;

    QString read(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int readInt(const QString &section, const QString &key, int defaultValue) const;
    bool hasKey(const QString &section, const QString &key) const;
    bool hasSection(const QString &section) const;

    void write(const QString &section, const QString &key, const QString &value);
    void writeInt(const QString &section, const QString &key, int value);
    void removeKey(const QString &section, const QString &key);
    void removeSection(const QString &section);

    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // The document as text (CR LF line ends) and back; used for whole-text edits.
    QString text() const;
    void setText(const QString &text);

    bool isDirty() const { return m_dirty; }

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        QString raw;   // original text for Other lines
        QString name;  // section name or key name, trimmed
        QString value; // entry value, trimmed, quotes kept
    };

    int findSection(const QString &section) const;
    int sectionEnd(int sectionIndex) const; // index one past the section's last line
    int findKey(int sectionIndex, const QString &key) const;
    static QString lineText(const Line &line);

    QString m_path;
    QList<Line> m_lines;
    bool m_dirty = false;
};
