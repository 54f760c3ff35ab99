// Book-code checks: a table of the typed and scanned forms that matter, and a
// property test over random books that every ISBN-10 / ISBN-13 pair converts
// both ways.
#include "BookCode.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Selects which of the three converters runCheck calls for a table row.
enum class Check { Isbn, Jan, Asin };

struct CodeCase {
    const char *name;
    Check check;
    QString input;
    QString expected;
};

// Prints only the case name, so a failing row is reported by name rather than as raw struct bytes.
void PrintTo(const CodeCase &c, std::ostream *os) { *os << c.name; }

// The trailing return is reached only if check holds a value outside the three enumerators.
QString runCheck(Check check, const QString &input)
{
    switch (check) {
    case Check::Isbn: return korvel::ISBNCD(input);
    case Check::Jan: return korvel::JANCD(input);
    case Check::Asin: return korvel::ASINCD(input);
    }
    return {};
}

class BookCodeTable : public ::testing::TestWithParam<CodeCase> {};

TEST_P(BookCodeTable, GivesStoredForm)
{
    const CodeCase &c = GetParam();
    EXPECT_EQ(runCheck(c.check, c.input), c.expected) << c.input.toStdString();
}

// An empty expected string means the converter rejects the input. Otherwise it is the exact stored
// form: separators gone, x made upper-case, and Japanese ISBN-10s raised to thirteen digits.
const CodeCase kCases[] = {
    // ISBNCD
    {"IsbnEmpty", Check::Isbn, "", ""},
    {"IsbnJapaneseTenWithHyphensBecomesThirteen", Check::Isbn, "4-10-101001-3", "9784101010014"},
    {"IsbnJapaneseThirteenTypedDirectly", Check::Isbn, "978-4-10-101001-4", "9784101010014"},
    {"IsbnJapaneseTenWithSpaces", Check::Isbn, "4 10 101001 3", "9784101010014"},
    {"IsbnJapaneseTenCheckXRecomputed", Check::Isbn, "400063352X", "9784000633529"},
    {"IsbnTenWrongCheckDigit", Check::Isbn, "4-10-101001-4", ""},
    {"IsbnOtherGroupLowerXMadeUpper", Check::Isbn, "020161622x", "020161622X"},
    {"IsbnOtherGroupStaysTen", Check::Isbn, "0-201-61622-X", "020161622X"},
    {"IsbnTenWithLetterInside", Check::Isbn, "41010A0013", ""},
    {"IsbnDoubleScanKeepsBookCode", Check::Isbn, "97841010100141920979014008", "9784101010014"},
    {"IsbnDoubleScanWithSpace", Check::Isbn, "9784101010014 1920979014008", "9784101010014"},
    {"IsbnThirteenWrongCheckDigit", Check::Isbn, "978-4-10-101001-5", ""},
    {"IsbnAsinLosesSpacesKeepsHyphens", Check::Isbn, "B0 0A-BC DEFG", "B00A-BCDEFG"},
    {"IsbnLowerCaseAsinFails", Check::Isbn, "b00abcdefg", ""},
    {"IsbnNonBookEanUnchanged", Check::Isbn, "4901234567894", "4901234567894"},
    {"IsbnTwelveDigits", Check::Isbn, "490123456789", ""},
    {"IsbnFourteenDigits", Check::Isbn, "49012345678940", ""},
    {"IsbnFullWidthDigits", Check::Isbn, QStringLiteral("９７８４１０１０１００１４"), ""},
    {"IsbnFullWidthHyphen", Check::Isbn, QStringLiteral("978－4101010014"), ""},
    // JANCD
    {"JanValid", Check::Jan, "4901234567894", "4901234567894"},
    {"JanTrailingCharactersKept", Check::Jan, "490123456789412", "490123456789412"},
    {"JanWrongCheckDigit", Check::Jan, "4901234567895", ""},
    {"JanTooShort", Check::Jan, "490123456789", ""},
    {"JanSeparatorsNotRemoved", Check::Jan, "978-4101010014", ""},
    {"JanFullWidthCheckDigit", Check::Jan, QStringLiteral("490123456789４"), ""},
    // ASINCD
    {"AsinOfThirteenWithHyphens", Check::Asin, "978-4-10-101001-4", "4101010013"},
    {"AsinOfTenItself", Check::Asin, "4101010013", "4101010013"},
    {"AsinLowerXMadeUpper", Check::Asin, "020161622x", "020161622X"},
    {"AsinOf979Code", Check::Asin, "9791012345678", "101234567X"},
    {"AsinOfTenInGroup978StaysTen", Check::Asin, "9781234563", "9781234563"},
    {"AsinSpacesNotRemoved", Check::Asin, "978 4101010014", ""},
    {"AsinMarketplaceFormFails", Check::Asin, "B00ABCDEFG", ""},
    {"AsinWrongTenCheck", Check::Asin, "4101010014", ""},
};

// Test names come from CodeCase::name, so each name must be unique and contain only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BookCodeTable, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// One book under any of its ISBN forms; everything else is no book key.
struct PairCase {
    QString a, b;
    bool same;
};

TEST(BookIdentity, PairsOfCodes)
{
    // Each pair states whether the two codes name the same book. The bool is checked in both
    // argument orders below, so sameBook must be symmetric.
    const PairCase cases[] = {
        {"4062165937", "9784062165938", true},
        {"4-06-216593-7", "978-4-06-216593-8", true},
        {"4 06 216593 7", "9784062165938", true},
        {"0306406152", "9780306406157", true},           // another group stays ten digits when checked
        {"020161622x", "978-0-201-61622-4", true},       // lower-case x
        {"020161622X", "020161622x", true},
        {"9784062165938", "97840621659381920979014008", true}, // double scan
        {"4062165937", "9784062165938 1920979014008", true},
        {"9791012345678", "101234567X", false},          // 979: no ten-digit form
        {"9791012345678", "979-10-12345-67-8", true},
        {"4062165937", "4062165938", false},             // wrong check digit
        {"9784062165938", "9784062165939", false},
        {"4901234567894", "4901234567894", false},       // JAN of another article: no book key
        {"B00ABCDEFG", "B00ABCDEFG", false},             // ASIN
        {"", "", false},
        {QStringLiteral("４０６２１６５９３７"), "4062165937", false}, // full-width digits fail the checks
        {"9784062165938", "978406216593", false},
    };
    // SCOPED_TRACE puts the pair into any failure message raised inside this iteration.
    for (const PairCase &c : cases) {
        SCOPED_TRACE(c.a.toStdString() + " / " + c.b.toStdString());
        EXPECT_EQ(korvel::sameBook(c.a, c.b), c.same);
        EXPECT_EQ(korvel::sameBook(c.b, c.a), c.same);
    }
    // The key is the ISBN-13 itself, so it can stand in a hash with codes
    // that are compared as text.
    EXPECT_EQ(korvel::BookIdentity(u"4-06-216593-7"), u"9784062165938");
    // A lower-case x is accepted, and the key is the 978 thirteen-digit form even for a group that
    // ISBNCD keeps at ten digits.
    EXPECT_EQ(korvel::BookIdentity(u"020161622x"), u"9780201616224");
    // A 979 code has no ten-digit form, so it is its own key.
    EXPECT_EQ(korvel::BookIdentity(u"9791012345678"), u"9791012345678");
    EXPECT_TRUE(korvel::BookIdentity(u"4901234567894").isEmpty());
    // JANCD keeps the two trailing characters, but a fifteen-character code is no ISBN and yields
    // an empty key.
    EXPECT_TRUE(korvel::BookIdentity(u"978406216593812").isEmpty()); // JANCD's trailing characters: no ISBN
}

// Independent reference arithmetic, written out the long way.
QChar referenceIsbn10Check(const QString &nine)
{
    // Weights run from 10 down to 2. For "410101001" the sum is 40+9+0+7+0+5+0+0+2 = 63, and 63 %
    // 11 = 8. That gives (11-8) % 11 = 3, so the ISBN is 4101010013. The outer % 11 turns a
    // remainder of 0 into 0 rather than 11, and 10 becomes X. Every character must be an ASCII
    // digit.
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (nine[i].unicode() - '0') * (10 - i);
    const int c = (11 - sum % 11) % 11;
    return c == 10 ? QChar(u'X') : QChar(u'0' + c);
}

QChar referenceEan13Check(const QString &twelve)
{
    // Positions with an odd index weigh 3. For "978410101001" the sum is 9+21+8+12+1+0+1+0+1+0+0+3
    // = 56. That gives (10-6) % 10 = 4, so the code is 9784101010014.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve[i].unicode() - '0') * (i % 2 ? 3 : 1);
    return QChar(u'0' + (10 - sum % 10) % 10);
}

QString hyphenate13(const QString &s)
{
    // Splits at fixed positions 3-1-4-4-1 whatever the real group and publisher lengths are:
    // 9784101010014 becomes 978-4-1010-1001-4. The assertions therefore need the converters to
    // accept hyphens anywhere.
    return s.left(3) + u'-' + s.mid(3, 1) + u'-' + s.mid(4, 4) + u'-' + s.mid(8, 4) + u'-' + s.mid(12);
}

TEST(BookCodeProperty, EveryIsbnPairConvertsBothWays)
{
    // The fixed seed makes the same 2000 books come out on every run, so a failure reproduces.
    std::mt19937 rng(20240607);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int n = 0; n < 2000; ++n) {
        QString nine;
        // Every other book is Japanese; a few begin with 978 as an ISBN-10 group.
        if (n % 2 == 0)
            nine = QStringLiteral("4");
        else if (n % 50 == 1)
            nine = QStringLiteral("978");
        // Tops up with random digits: nine digits after "4", six after "978", or all nine when no
        // prefix was set.
        while (nine.size() < 9)
            nine += QChar(u'0' + digit(rng));
        const QString isbn10 = nine + referenceIsbn10Check(nine);
        // The ISBN-13 is always the 978 form, so ASINCD must recover the ten digits even when the
        // ten itself begins with 978.
        const QString twelve = QStringLiteral("978") + nine;
        const QString isbn13 = twelve + referenceEan13Check(twelve);
        SCOPED_TRACE(isbn10.toStdString() + " / " + isbn13.toStdString());

        EXPECT_EQ(korvel::ASINCD(isbn13), isbn10);
        EXPECT_EQ(korvel::ASINCD(hyphenate13(isbn13)), isbn10);
        EXPECT_EQ(korvel::ASINCD(isbn10), isbn10);
        EXPECT_EQ(korvel::ISBNCD(hyphenate13(isbn13)), isbn13);
        // The expectation follows the first digit rather than n's parity, because an odd n can
        // also draw a leading 4 at random.
        EXPECT_EQ(korvel::ISBNCD(isbn10), nine.startsWith(u'4') ? isbn13 : isbn10);
        EXPECT_EQ(korvel::JANCD(isbn13), isbn13);
        EXPECT_EQ(korvel::BookIdentity(isbn10), isbn13);
        EXPECT_TRUE(korvel::sameBook(isbn10, hyphenate13(isbn13)));
    }
}

} // namespace
