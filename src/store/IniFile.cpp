/*
 * Keeps an INI file as a preamble of loose lines plus an ordered list of sections, each an ordered
 * list of entries, so the whole file can be written back in its own order. The constructor reads
 * the file through readTextFile and passes the text to fromText, which builds the sections and
 * entries. Lookups go through case-folded hash indexes: one over section names, and one per
 * section over keys that is built on first use. Writers add or change entries in place, and toText
 * with save turn the whole model back into UTF-16LE text written atomically.
 */
#include "IniFile.h"
#include "TextFile.h"

#include <QFileInfo>

#include <climits>
#include <utility>

namespace korvel {

namespace {

// Whole-number text as the settings write it: optional sign, decimal digits,
// or a "$" / "0x" hexadecimal number (the form colours use).
bool parseInteger(QStringView text, qint64 *out)
{
    // Sign and prefix are taken off in turn: "-$10" is negative, base 16, digits "10", giving -16;
    // a "+" is accepted and changes nothing.
    QStringView t = text.trimmed();
    if (t.isEmpty()) return false;
    bool neg = false;
    if (t.front() == u'-' || t.front() == u'+') {
        neg = t.front() == u'-';
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(u'$')) { base = 16; t = t.mid(1); }
    else if (t.startsWith(u"0x", Qt::CaseInsensitive)) { base = 16; t = t.mid(2); }
    // A sign or prefix with no digits after it, such as "-" or "$", is no number.
    if (t.isEmpty()) return false;
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, base);
    // Any magnitude above 32 bits is refused in both bases, so "4294967296" and "$100000000" fail
    // and the caller falls back to its default.
    if (!ok || v > 0xFFFFFFFFull) return false;
    // Decimal must fit an int after the sign: "2147483648" fails while "-2147483648" passes.
    if (base == 10) {
        const qint64 s = neg ? -qint64(v) : qint64(v);
        if (s < INT_MIN || s > INT_MAX) return false;
        *out = s;
    } else {
        // Hexadecimal is a 32-bit pattern ("$FFFFFFFF" is -1).
        qint64 s = qint64(qint32(quint32(v)));
        *out = neg ? -s : s;
    }
    return true;
}

QString singleLine(const QString &value)
{
    // A line break inside a value would turn its tail into a bogus entry
    // of the rewritten file.
    if (!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n'))) return value;
    // CRLF pairs go first so that each pair becomes one space rather than two; then lone CR and LF
    // each become one: "a\r\nb\nc" gives "a b c".
    QString v = value;
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

// Values are 0x00BBGGRR, so clRed is 0x0000FF and clBlue is 0xFF0000.
struct NamedColor { const char *name; quint32 value; };
// The first name of a value is the one written.
constexpr NamedColor kColors[] = {
    {"clBlack", 0x000000},     {"clMaroon", 0x000080},    {"clGreen", 0x008000},
    {"clOlive", 0x008080},     {"clNavy", 0x800000},      {"clPurple", 0x800080},
    {"clTeal", 0x808000},      {"clGray", 0x808080},      {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},       {"clLime", 0x00FF00},      {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},      {"clFuchsia", 0xFF00FF},   {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},     {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},     {"clMedGray", 0xA4A0A0},   {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000}, {"clLtGray", 0xC0C0C0},    {"clDkGray", 0x808080},
};

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
    // An empty path gives an empty model, which fromText uses to start from nothing.
    if (m_path.isEmpty()) return;
    // A FIFO would block the open for good, a folder or device is no settings
    // file: only a regular file (a link to one included) is read.
    const QFileInfo info(m_path);
    // A missing file is no error: the model stays empty and savable, so a later save creates the
    // file.
    if (!info.exists()) return;
    if (!info.isFile()) {
        m_unreadable = true;
        return;
    }
    // readTextFile reporting no file after the existence check also counts as unreadable, so save
    // will refuse.
    const DecodedText d = readTextFile(m_path);
    if (!d.exists) {
        m_unreadable = true;
        return;
    }
    *this = fromText(d.text, m_path);
}

IniFile IniFile::fromText(const QString &text, QString path)
{
    IniFile ini(QString{}); // reads nothing: an empty path is never a file
    ini.m_path = std::move(path);
    // Section that entry lines go to; null until the first header, so earlier lines land in the
    // preamble.
    Section *current = nullptr;
    forEachLine(text, [&](QStringView raw) {
        const QStringView s = raw.trimmed();
        if (s.isEmpty()) return; // the writer puts its own empty lines
        if (s.front() == u';') { // a comment stays where it stood
            if (current) current->entries.push_back({s.toString(), QString(), false});
            else ini.m_preamble.append(s.toString());
            return;
        }
        // A header needs both brackets on the trimmed line; "[ Main ]" names section "Main", and a
        // header repeated later reopens the first section of that name.
        if (s.front() == u'[' && s.back() == u']') {
            current = &ini.sectionForWrite(s.mid(1, s.size() - 2).trimmed().toString());
            return;
        }
        if (!current) { // entries before any section are not reachable; kept as they were
            ini.m_preamble.append(s.toString());
            return;
        }
        // Split at the first '=', so "a = b=c" gives key "a" and value "b=c", both trimmed.
        const qsizetype eq = s.indexOf(u'=');
        // A line without '=' is kept with hasValue false: lookups and keys() skip it, toText
        // writes it back.
        if (eq < 0) {
            current->entries.push_back({s.toString(), QString(), false});
            return;
        }
        current->entries.push_back(
            {s.left(eq).trimmed().toString(), s.mid(eq + 1).trimmed().toString(), true});
    });
    return ini;
}

const IniFile::Entry *IniFile::Section::find(const QString &key) const
{
    // Rebuilt whole when marked stale, as deleteKey does after shifting entries; only entries with
    // a value are indexed.
    if (!indexed) {
        index.clear();
        index.reserve(qsizetype(entries.size()));
        // Backwards, so that of repeated keys the first one is found.
        for (size_t i = entries.size(); i-- > 0;)
            if (entries[i].hasValue) index.insert(entries[i].key.toCaseFolded(), qsizetype(i));
        indexed = true;
    }
    // Keys compare case-folded, so "Width" finds "WIDTH".
    const auto it = index.constFind(key.toCaseFolded());
    return it == index.constEnd() ? nullptr : &entries[size_t(*it)];
}

IniFile::Entry *IniFile::Section::find(const QString &key)
{
    // Shares the const lookup and drops const, since the entry lives in this non-const section.
    return const_cast<Entry *>(std::as_const(*this).find(key));
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    const auto it = m_sectionIndex.constFind(name.toCaseFolded());
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[size_t(*it)];
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    const auto it = m_sectionIndex.constFind(name.toCaseFolded());
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[size_t(*it)];
}

IniFile::Section &IniFile::sectionForWrite(const QString &name)
{
    // A repeated header continues the section of the first one.
    if (Section *s = findSection(name)) return *s;
    // The position recorded is size() before the append, which is the new section's index after
    // push_back.
    m_sectionIndex.insert(name.toCaseFolded(), qsizetype(m_sections.size()));
    m_sections.push_back({name, {}, {}, false});
    return m_sections.back();
}

void IniFile::reindexSections()
{
    // Erasing shifts later sections, so every position is recorded again in vector order.
    m_sectionIndex.clear();
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_sectionIndex.insert(m_sections[i].name.toCaseFolded(), qsizetype(i));
}

bool IniFile::hasSection(const QString &section) const { return findSection(section) != nullptr; }

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    return s && s->find(key);
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : m_sections) out << s.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    // Only entries with a value are listed, in file order; a repeated key appears as often as it
    // occurs.
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (e.hasValue) out << e.key;
    return out;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = findSection(section);
    const Entry *e = s ? s->find(key) : nullptr;
    // The first entry of the key wins; a present key with an empty value returns that empty value,
    // not def.
    return e ? e->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Section *s = findSection(section);
    const Entry *e = s ? s->find(key) : nullptr;
    qint64 v = 0;
    // Any text parseInteger rejects, an empty value included, gives def; "$FFFFFFFF" reads as -1.
    return e && parseInteger(e->value, &v) ? int(v) : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // The default goes in as 0 or 1, so a missing or non-numeric key gives def back, while "2" or
    // "-1" read as true.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

quint32 IniFile::readColor(const QString &section, const QString &key, quint32 def) const
{
    // An absent key gives def, and so does a present value that parseDelphiColor rejects.
    if (!hasKey(section, key)) return def;
    quint32 v = 0;
    return parseDelphiColor(readString(section, key), &v) ? v : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A missing section is created at the end of the file.
    Section &s = sectionForWrite(section);
    // Only the first entry of a repeated key is changed; later duplicates stay as they were.
    if (Entry *e = s.find(key)) {
        e->value = singleLine(value);
        return;
    }
    s.entries.push_back({key, singleLine(value), true});
    // A built index gets the new entry directly; an unbuilt one is rebuilt whole by the next find
    // anyway.
    s.index.insert(key.toCaseFolded(), qsizetype(s.entries.size() - 1));
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeColor(const QString &section, const QString &key, quint32 value)
{
    writeString(section, key, formatDelphiColor(value));
}

void IniFile::eraseSection(const QString &section)
{
    // The whole section goes, comments included; an unknown name does nothing.
    const auto it = m_sectionIndex.constFind(section.toCaseFolded());
    if (it == m_sectionIndex.constEnd()) return;
    m_sections.erase(m_sections.begin() + *it);
    reindexSections();
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    const Entry *e = s ? s->find(key) : nullptr;
    if (!e) return;
    // The entry's position comes from its address within the vector; erasing shifts later entries,
    // so the index is marked for rebuild and a later duplicate of the key becomes the one found.
    s->entries.erase(s->entries.begin() + (e - s->entries.data()));
    s->indexed = false;
}

QString IniFile::toText() const
{
    // Blank lines read from the file are not kept, so the one empty line after each section is the
    // only spacing written; every line ends in CRLF.
    QString out;
    for (const QString &line : m_preamble) {
        out += line;
        out += QLatin1String("\r\n");
    }
    for (const Section &s : m_sections) {
        out += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Entry &e : s.entries) {
            out += e.key;
            if (e.hasValue) out += QLatin1Char('=') + e.value;
            out += QLatin1String("\r\n");
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

bool IniFile::save(QString *error) const
{
    // An unreadable file's keys were never loaded; saving would replace the file with only the
    // keys set since.
    if (m_unreadable) {
        if (error) *error = QStringLiteral("The file could not be read: ") + m_path;
        return false;
    }
    return writeFileAtomic(m_path, encodeText(toText(), TextEncoding::Utf16LE), error);
}

bool parseDelphiColor(const QString &text, quint32 *out)
{
    const QString t = text.trimmed();
    // Names are tried before numbers, case-insensitively, so "CLWHITE" reads as 0xFFFFFF.
    for (const NamedColor &c : kColors) {
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            *out = c.value;
            return true;
        }
    }
    qint64 v = 0;
    // Numbers follow readInteger's rules: "$00FF0000" gives 0xFF0000 and "-1" gives 0xFFFFFFFF.
    if (!parseInteger(t, &v)) return false;
    *out = quint32(v);
    return true;
}

QString formatDelphiColor(quint32 bgr)
{
    // The first matching entry wins, so 0x808080 is written as clGray and 0xC0C0C0 as clSilver,
    // never as clDkGray or clLtGray.
    for (const NamedColor &c : kColors)
        if (c.value == bgr) return QLatin1String(c.name);
    // Otherwise eight upper-case hex digits after "$": 0x123abc becomes "$00123ABC".
    return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace korvel
