#pragma once
// The three book-code checks. Each takes a typed or scanned code and returns
// its stored form, or an empty text when the code is not valid. They are pure
// functions: no window, no settings, safe on any thread.
#include <QString>

namespace korvel {

// General check for the ISBN item and for lookups: ISBN-10, ISBN-13/JAN, the
// 26-digit double scan of Japanese books and "B" ASINs. A Japanese (group 4)
// ISBN-10 comes back as its ISBN-13.
QString ISBNCD(const QString &code);

// EAN-13 check of the first 13 characters; the input comes back unchanged
// (separators and any trailing characters included) when it passes.
QString JANCD(const QString &code);

// The ten-character ASIN of a book: an ISBN-10 as it is, or the ISBN-10 of an
// ISBN-13 starting with 978 or 979. A marketplace "B" code gives empty.
QString ASINCD(const QString &code);

// The book a code names, one key for all its forms: the ISBN-13 of an
// ISBN-10, of an ISBN-13 or of the 26-digit double scan, with "-" and " "
// anywhere and a lower-case "x", as ISBNCD accepts them. Empty when the code
// is no ISBN (a JAN of another article, an ASIN, a wrong check digit): such
// codes keep whatever comparison the caller made before. A 979 ISBN-13 has
// no ten-digit form, so no ISBN-10 shares its key.
QString BookIdentity(QStringView code);
// True when both codes are ISBNs of the same book.
bool sameBook(QStringView a, QStringView b);

// Building blocks, exposed for the code tests and for callers that already
// hold plain digits. Digits are the ASCII digits only.
// EAN-13 check digit of the first 12 characters; -1 unless all are digits.
int ean13CheckDigit(QStringView twelveDigits);
// True when s holds nine digits and a check character ("X"/"x" = 10) whose
// weighted sum 10*d1 + ... + 1*c is divisible by 11.
bool isValidIsbn10(QStringView s);
// ISBN-10 check character ('0'-'9' or 'X') of nine digits; a null QChar
// unless all nine are digits.
QChar isbn10CheckChar(QStringView nineDigits);

} // namespace korvel
