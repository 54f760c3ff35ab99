#pragma once
// Text services shared by the lookup jobs and the plug-in host: EUC-JP to
// Shift-JIS conversion of a result file, the Base64 form of the old proxy
// password and percent-encoding of query text.
#include <QByteArray>
#include <QString>
#include <array>

namespace korvel {

// Rewrites an EUC-JP text file in place as Shift-JIS, every line ended by
// CR LF. Returns false when the file does not exist or cannot be rewritten
// (the file is then left as it was).
bool ConvertEucFileToSjis(const QString &path);
// The byte-level conversion behind ConvertEucFileToSjis, for one line
// without its line end.
QByteArray convertEucLineToSjis(const QByteArray &line);

// The JIS X 0208 -> Shift_JIS transform of one row/cell pair (0x21-0x7E).
std::array<quint8, 2> JisToSjis(int row, int cell);

// Base64 of the low 8 bits of every character; empty for empty text.
QString Base64EncodeText(const QString &text);
// Lenient Base64 decoding: characters outside the alphabet are skipped and
// "=" ends the data; each decoded byte becomes the character of that code.
QString Base64DecodeText(const QString &text);

// Every byte of the UTF-8 form as "%XX" (upper-case hex), letters and digits
// included.
QString PercentEncodeUtf8(const QString &text);

} // namespace korvel
