#pragma once
// INI files of the system: UTF-16LE with BOM, case-insensitive section and
// key names, whole-file rewrite with one empty line after each section.
// Read at the moment of use: an IniFile is opened, used and dropped.
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

namespace korvel {

class IniFile {
public:
    // Reads the file (any encoding readTextFile detects); a missing file is empty.
    explicit IniFile(QString path);
    // Parses text directly (used for the item-name dialog and tests).
    static IniFile fromText(const QString &text, QString path = {});

    const QString &path() const { return m_path; }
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
    bool save(QString *error = nullptr) const;   // UTF-16LE with BOM, atomic

private:
    struct Entry { QString key, value; bool hasValue = true; }; // hasValue false: a line without '=', kept as it was
    struct Section { QString name; std::vector<Entry> entries; };
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    QString m_path;
    std::vector<Section> m_sections;
};

// Colour helpers (0x00BBGGRR <-> QColor, names such as "clWhite").
QColor colorFromDelphi(quint32 bgr);
quint32 colorToDelphi(const QColor &c);
bool parseDelphiColor(const QString &text, quint32 *out);
QString formatDelphiColor(quint32 bgr); // a name when one fits, else "$00BBGGRR"

} // namespace korvel
