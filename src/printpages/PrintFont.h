#pragma once
// Fonts for printed pages whose PDF text reads back as the characters drawn.
//
// Qt's PDF writer names the character of each embedded glyph by the lowest
// code point that the font maps to that glyph. Many CJK fonts map one glyph
// from several code points: 入 (U+5165) and the Kangxi radical ⼊ (U+2F0A),
// the ideographic space and the em space. The PDF's text then holds the
// look-alike and searching or copying it fails. A print face draws with a
// twin of such a font, loaded from memory under a name of its own: the same
// tables and glyphs, but a character map without the code points that would
// win over the characters of the print text.
#include <QFont>
#include <QString>

namespace korvel {

class PrintFontFace {
public:
    // Builds the twin when `family` is installed and needs one; otherwise
    // the family itself is drawn with.
    explicit PrintFontFace(const QString &family);
    ~PrintFontFace();
    PrintFontFace(const PrintFontFace &) = delete;
    PrintFontFace &operator=(const PrintFontFace &) = delete;

    const QString &family() const { return m_family; }
    const QString &drawingFamily() const { return m_drawing; }
    bool isTwin() const { return m_id >= 0; }

private:
    QString m_family;
    QString m_drawing;
    int m_id = -1;
};

// The characters of the print text's repertoire (code page 932) that a PDF
// drawn with `font` names by another code point, in code point order (the
// space aside: the pages never draw one).
QString pdfMisreadCharacters(const QFont &font);

// Print twins are application fonts of this process; font lists leave them out.
bool isPrintTwinFamily(const QString &family);

} // namespace korvel
