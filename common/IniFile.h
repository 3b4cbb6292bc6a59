#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// An INI file with the semantics of the Windows profile functions, so that files
// written by either side read the same:
//  - sections and keys match without regard to case;
//  - names and values are trimmed; one pair of surrounding double quotes is
//    removed from a value when it is read;
//  - a missing file, section or key reads as the default;
//  - a new key goes at the end of its section, a new section at the end of the
//    file, with no blank line added; an empty value is written "key=";
//  - every other line (comments, text before the first section) is kept, and
//    lines nobody changed are written back exactly as they were read;
//  - CR LF on write, CR LF or LF on read.
//
// The file is held in memory, indexed so that a read or write costs about the
// same with 200 sections as with one. load() reads it, save() writes it whole
// through a temporary file renamed over the old one. Callers that want
// write-through behaviour call save() after each change; callers that write often
// (the device detail file) save coalesced.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    // Reads the file from disk; a missing file gives an empty document.
    // Returns false only when the file exists but cannot be read.
    bool load();
    // Writes the whole document to disk atomically. Clears the dirty flag on success;
    // on failure the file on disk is the old one and `error` says why.
    bool save(QString *error = nullptr);
    bool exists() const;

    QString read(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int readInt(const QString &section, const QString &key, int defaultValue) const;
    bool hasKey(const QString &section, const QString &key) const;
    bool hasSection(const QString &section) const;

    // True when the document changed (a new key, or another value). A value is one
    // line: a line break, NUL or other control character in it is written as a
    // visible escape ("\r", "\n", "\x00"), so text from a device can never start a
    // line, a section or a key of its own. A new section or key whose name could not
    // be read back as that name (empty, holding a control character, "=" in a key,
    // "]" in a section, a key starting with "[" or ";") is refused: false, nothing changes.
    bool write(const QString &section, const QString &key, const QString &value);
    // write() of `count` keys of one section in turn, *values[i] to keys[i];
    // changed[i] says whether each changed the document. Keys written in the order
    // the section holds them are found without a look-up (a device's sixteen port keys).
    void writeRun(const QString &section, const QString *keys, const QString *const *values, int count, bool *changed);
    void writeInt(const QString &section, const QString &key, int value);
    static bool isValidSectionName(const QString &section);
    static bool isValidKeyName(const QString &key);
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
        bool isEntry = false;
        // An entry this document wrote is written as name=value, built only when the
        // text is (a key written by every datagram would build its line each time).
        bool fromParts = false;
        QString raw;   // the line as it is written, when not fromParts
        QString name;  // key name, trimmed (entries only)
        QString value; // value, trimmed, quotes kept (entries only)
    };
    // Lines before the first section header form a section with no header.
    struct Section {
        bool hasHeader = false;
        QString name;
        QString header; // the header line as written
        QList<Line> lines;
        QHash<QString, int> keyIndex;      // lower-case key -> first line holding it
        QHash<QString, int> keyIndexExact; // that line's key as written -> the same line
        bool repeatsKeys = false;          // some key is on more than one line
        int findKey(const QString &key) const;
        void reindex();
    };

    // write() into `s`, the section named `section` or null when there is none yet.
    // `next`, when given, is a line to try first and is set to the line after the key.
    bool writeIn(Section *s, const QString &section, const QString &key, const QString &value, int *next);
    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    const Line *findEntry(const QString &section, const QString &key) const;
    void rebuildSectionIndex();

    QString m_path;
    QList<Section> m_sections;
    QHash<QString, int> m_sectionIndex;      // lower-case name -> first section with it
    QHash<QString, int> m_sectionIndexExact; // that section's name as written -> the same section
    mutable int m_lastSection = -1;          // the section found last; callers write runs of keys to one
    int findSectionIndex(const QString &name) const;
    bool m_dirty = false;
};
