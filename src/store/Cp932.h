#pragma once
// Code page 932 (Windows-31J) converted exactly as Windows converts it. The
// one codec of the program for 8-bit Japanese text: files without a
// byte-order mark, "SHIFTJIS" exports, the plug-in interface's strings.
//
// ICU's "Shift_JIS" and "windows-31j" are not this code page: they turn
// 0x80, 0xA0 and 0xFD-0xFF into U+001A, swap 0x1A and 0x1C with other
// controls, and refuse U+301C and U+2212 on output.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace korvel {

// 0x81-0x9F and 0xE0-0xFC start a two-byte character.
constexpr bool isCp932LeadByte(quint8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// 0x40-0x7E and 0x80-0xFC may follow a lead byte.
constexpr bool isCp932TrailByte(quint8 b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Decodes bytes as Windows does: 0x00-0x7F as ASCII (controls included),
// 0x80 -> U+0080, 0xA0 -> U+F8F0, 0xA1-0xDF half-width katakana,
// 0xFD-0xFF -> U+F8F1-U+F8F3, the user area 0xF040-0xF9FC -> U+E000-U+E757.
// A pair without a character becomes one U+FFFD. A lead byte that is not
// followed by a trail byte becomes U+FFFD on its own and the next byte is
// read afresh, so a comma or line break after it is never swallowed. The
// position in the returned text of every U+FFFD made is appended to *bad.
QString decodeCp932(QByteArrayView bytes, QList<qsizetype> *bad = nullptr);

// Encodes as Windows does, its best-fit forms included (U+301C WAVE DASH,
// U+2212 MINUS SIGN, U+2016, U+2014, U+00A2, U+00A3, U+00AC, U+00A6 as the
// code page 932 characters they stand for; U+00A5 as 0x5C, U+203E as 0x7E).
// Characters of more than one code take the one Windows writes (JIS X 0208
// before NEC row 13 before IBM extensions before NEC-selected IBM
// extensions). A character without a form becomes '?' (one for a surrogate
// pair); its position in text is appended to *unmappable.
QByteArray encodeCp932(QStringView text, QList<qsizetype> *unmappable = nullptr);

// The code of one character: a single byte (0x00-0xFF), a two-byte code
// (lead << 8 | trail), or -1 when it has none.
int cp932CodeOf(char16_t c);
// The character of one single byte or two-byte code (as cp932CodeOf gives
// it), or 0 when the code has none.
char16_t cp932CharOf(int code);

} // namespace korvel
