#pragma once
// Reading and writing the system's text files: byte-order-mark detection on
// read (UTF-8, UTF-16LE, UTF-16BE, otherwise CP932), and whole-file writes in
// the encodings the program offers.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvel {

enum class TextEncoding { Utf16LE, Utf16BE, Utf8, Cp932, Jis, Euc };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Cp932;
    bool exists = false;   // the file was there and could be read
    bool decodeError = false; // some bytes had no character in the encoding (read as U+FFFD)
    // The 1-based numbers of the lines holding such bytes, counted as
    // splitLines counts them, ascending, at most kMaxBadLines of them.
    QList<int> badLines;
};
inline constexpr int kMaxBadLines = 100;

// Decodes bytes by their byte-order mark (removed), else as code page 932
// exactly as Windows does (Cp932.h): no byte ever becomes a control
// character it was not, so a damaged byte cannot split a line's fields.
DecodedText decodeText(const QByteArray &bytes);
// Reads a whole file; a missing or unreadable file gives exists == false.
DecodedText readTextFile(const QString &path);
// Splits at CR LF, lone CR or lone LF; a final line break adds no empty line.
QStringList splitLines(QStringView text);
// The same split without copying: calls f(QStringView line) for every line.
template <typename F> void forEachLine(QStringView text, F &&f)
{
    const QChar *p = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c != u'\r' && c != u'\n') continue;
        f(QStringView(p + start, i - start));
        if (c == u'\r' && i + 1 < n && p[i + 1].unicode() == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) f(QStringView(p + start, n - start));
}
// Convenience: readTextFile + splitLines.
QStringList readLines(const QString &path, TextEncoding *encoding = nullptr, bool *exists = nullptr);

// The encoding names of the row-file writer: "SHIFTJIS", "JIS", "EUC",
// "UTF8"; "UNICODE" and any other name mean UTF-16LE.
TextEncoding encodingFromName(const QString &name);
const char *encodingLabel(TextEncoding e); // "utf-16le", "utf-16be", "utf-8", "cp932", "iso-2022-jp", "euc-jp"

// Encodes text; UTF-16LE and UTF-8 get their byte-order mark. Characters the
// encoding cannot hold are written as '?' (and *lossy is set).
// CP932 also takes the JIS-style forms of its characters (U+301C WAVE DASH,
// U+2212, U+2016, ...) as the code page 932 ones. "JIS" follows code page
// 50220: half-width katakana are written full-width.
QByteArray encodeText(const QString &text, TextEncoding encoding);
QByteArray encodeText(const QString &text, TextEncoding encoding, bool *lossy);
// Lines joined with CR LF, the last one included.
QString joinLines(const QStringList &lines);

// Writes the bytes through QSaveFile (temporary file + rename): a crash never
// leaves a torn file. Returns false and sets *error on failure.
bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// joinLines + encodeText + writeFileAtomic.
bool writeLines(const QString &path, const QStringList &lines,
                TextEncoding encoding = TextEncoding::Utf16LE, QString *error = nullptr);

// ConvertToUnicode: an existing file that is not yet UTF-16LE with BOM is read
// (encoding detected) and written back unchanged as UTF-16LE with BOM. A
// missing file is no error.
bool convertFileToUnicode(const QString &path, QString *error = nullptr);

} // namespace korvel
