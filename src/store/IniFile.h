#pragma once
// INI files of the system: UTF-16LE with BOM, case-insensitive section and
// key names, whole-file rewrite with one empty line after each section.
// Comment lines (";") and lines that are no entry are kept where they stood.
// Read at the moment of use: an IniFile is opened, used and dropped.
//
// Colours are held as the files hold them, 0x00BBGGRR values; the windows
// turn them into their toolkit's colours.
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace korvel {

class IniFile {
public:
    // Reads the file (any encoding readTextFile detects); a missing file is
    // empty. Only a regular file is read: anything else (a FIFO, a folder)
    // and a file that cannot be read give an empty IniFile that refuses to
    // save, so its keys are never replaced by the few a writer sets.
    explicit IniFile(QString path);
    // Parses text directly (used for the item-name dialog and tests).
    static IniFile fromText(const QString &text, QString path = {});

    const QString &path() const { return m_path; }
    // The file exists but could not be read.
    bool unreadable() const { return m_unreadable; }
    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def) const;   // non-number -> def
    bool readBool(const QString &section, const QString &key, bool def) const;    // any non-zero integer is true
    // Colour value 0x00BBGGRR; "clWhite"-style names, "$00BBGGRR" or decimal.
    quint32 readColor(const QString &section, const QString &key, quint32 def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeColor(const QString &section, const QString &key, quint32 value);
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

    QString toText() const;                      // the file as it would be written
    // UTF-16LE with BOM, atomic. False (and *error) when the write fails or
    // the file could not be read.
    bool save(QString *error = nullptr) const;

private:
    // hasValue false: a comment or a line without '=', kept as it was.
    struct Entry { QString key, value; bool hasValue = true; };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        // Case-folded key -> index of its first entry; built on first use.
        mutable QHash<QString, qsizetype> index;
        mutable bool indexed = false;
        const Entry *find(const QString &key) const;
        Entry *find(const QString &key);
    };
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    Section &sectionForWrite(const QString &name);
    void reindexSections();
    QString m_path;
    bool m_unreadable = false;
    QStringList m_preamble;                      // lines before the first section
    std::vector<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex;    // case-folded name -> index
};

// Colour texts (0x00BBGGRR values, names such as "clWhite").
bool parseDelphiColor(const QString &text, quint32 *out);
QString formatDelphiColor(quint32 bgr); // a name when one fits, else "$00BBGGRR"

} // namespace korvel
