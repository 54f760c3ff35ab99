#include "BookCode.h"

namespace korvel {

namespace {

// Only ASCII digits count: full-width digits must make a code fail.
inline bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
inline int digitValue(QChar c) { return c.unicode() - u'0'; }

} // namespace

int ean13CheckDigit(QStringView s)
{
    if (s.size() < 12)
        return -1;
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        if (!isAsciiDigit(s[i]))
            return -1;
        // Positions 1, 3, ... 11 (index 0, 2, ...) weigh 1, the others 3.
        sum += digitValue(s[i]) * ((i % 2 == 0) ? 1 : 3);
    }
    const int k = sum % 10;
    return k == 0 ? 0 : 10 - k;
}

bool isValidIsbn10(QStringView s)
{
    if (s.size() != 10)
        return false;
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        if (!isAsciiDigit(s[i]))
            return false;
        sum += digitValue(s[i]) * (10 - i);
    }
    const QChar c = s[9];
    int check;
    if (isAsciiDigit(c))
        check = digitValue(c);
    else if (c == u'X' || c == u'x')
        check = 10;
    else
        return false;
    return (sum + check) % 11 == 0;
}

QChar isbn10CheckChar(QStringView s)
{
    if (s.size() != 9)
        return {};
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        if (!isAsciiDigit(s[i]))
            return {};
        sum += digitValue(s[i]) * (10 - i);
    }
    const int v = 11 - sum % 11;
    if (v == 10)
        return u'X';
    if (v == 11)
        return u'0';
    return QChar(u'0' + v);
}

QString JANCD(const QString &code)
{
    if (code.size() < 13)
        return {};
    const int check = ean13CheckDigit(code);
    if (check < 0 || !isAsciiDigit(code[12]) || digitValue(code[12]) != check)
        return {};
    return code;
}

QString ISBNCD(const QString &code)
{
    if (code.isEmpty())
        return {};
    // An ASIN of the marketplace form passes unchecked; only spaces go.
    if (code.front() == u'B') {
        QString s = code;
        s.remove(u' ');
        return s;
    }
    QString s = code;
    s.remove(u'-');
    s.remove(u' ');
    // Double scan: the book code followed by the price/classification bar code.
    if (s.size() == 26)
        s.truncate(13);

    if (s.size() == 10) {
        if (!isValidIsbn10(s))
            return {};
        if (s.front() != u'4') {
            if (s[9] == u'x')
                s[9] = u'X';
            return s;
        }
        // Japanese books are stored under their ISBN-13.
        QString thirteen = QStringLiteral("978") + s.left(9);
        thirteen += QChar(u'0' + ean13CheckDigit(thirteen));
        return thirteen;
    }
    if (s.size() == 13)
        return JANCD(s);
    return {};
}

QString BookIdentity(QStringView code)
{
    // Collected on the stack: most stored codes are no ISBN and must cost
    // no allocation when whole collections are keyed.
    char16_t buf[26];
    qsizetype n = 0;
    for (QChar c : code) {
        if (c == u'-' || c == u' ')
            continue;
        if (n == 26)
            return {};
        buf[n++] = c.unicode();
    }
    if (n == 26)
        n = 13;
    const QStringView s(buf, n);
    if (n == 10) {
        if (!isValidIsbn10(s))
            return {};
        QString key = QStringLiteral("978");
        key.append(s.left(9));
        key += QChar(u'0' + ean13CheckDigit(key));
        return key;
    }
    if (n == 13 && (s.startsWith(u"978") || s.startsWith(u"979")) && isAsciiDigit(s[12])
        && ean13CheckDigit(s) == digitValue(s[12]))
        return s.toString();
    return {};
}

bool sameBook(QStringView a, QStringView b)
{
    const QString key = BookIdentity(a);
    return !key.isEmpty() && key == BookIdentity(b);
}

QString ASINCD(const QString &code)
{
    QString s = code;
    s.remove(u'-');
    // A ten-character text is already in ISBN-10 form, even when its group is
    // 978 (Nigeria); only longer texts are taken as an ISBN-13.
    if (s.size() != 10 && (s.startsWith(u"978") || s.startsWith(u"979"))) {
        const QString nine = s.mid(3, 9);
        const QChar check = isbn10CheckChar(nine);
        if (check.isNull())
            return {};
        s = nine + check;
    }
    if (!isValidIsbn10(s))
        return {};
    if (s[9] == u'x')
        s[9] = u'X';
    return s;
}

} // namespace korvel
