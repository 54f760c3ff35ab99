#pragma once
// One row of the collection: one physical volume with its 68 numbered items.
//
// The items are kept in one string with an end offset per item, which keeps a
// 100,000-row collection within a small multiple of its file size; a struct of
// 68 QStrings would cost more than the text itself.
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

namespace korvel {

// Item numbers: the one identifier of a piece of book data in files,
// settings, list columns, categories and templates.
enum Item : int {
    BRNO = 0,
    ISBN = 1, Title, TitleKana, SubTitle, Volume, Author1, Author1Kana, Author2, Author2Kana,
    OtherAuthor, KindCD, Kind, Publication, Labels, Series, Size, Link, BaseNote1, BaseNote2,
    Count = 20,
    Purachase = 21, Price, Tax1, PurchasePrice, Tax2,
    FirstY = 26, FirstM, FirstD, Edition, EditionY, EditionM, EditionD,
    ScheduleY = 33, ScheduleM, ScheduleD, Page, Memo,
    FrontCover = 38, DetailsNote1 = 39, DetailsNote2 = 40, UKNO = 41,
    Cavinet = 42, LendCavinet, LendY, LendM, LendD, Read,
    ReadStartY = 48, ReadStartM, ReadStartD, ReadEndY, ReadEndM, ReadEndD,
    Date1Y = 54, Date1M, Date1D, Date2Y, Date2M, Date2D, Date3Y, Date3M, Date3D,
    Date4Y = 63, Date4M, Date4D, OtherNote1, OtherNote2, OtherNote3 = 68,
};

constexpr int kItemCount = 68;     // items 1..68
constexpr int kLineFields = 71;    // fields of a stored line
constexpr int kMinLineFields = 68; // fewer is a parse failure

constexpr std::array<int, 10> kDateYearItems{26, 30, 33, 44, 48, 51, 54, 57, 60, 63};
constexpr std::array<int, 5> kMultiLineItems{10, 19, 37, 40, 68};
constexpr std::array<int, 13> kTitleKeyItems{2, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18};

constexpr bool isDateYearItem(int item)
{
    for (int y : kDateYearItems) if (y == item) return true;
    return false;
}
constexpr bool isDateMonthItem(int item) { return isDateYearItem(item - 1); }
constexpr bool isDateDayItem(int item) { return isDateYearItem(item - 2); }
constexpr bool isMultiLineItem(int item)
{
    for (int m : kMultiLineItems) if (m == item) return true;
    return false;
}

class TBase {
public:
    TBase() { m_end.fill(0); }

    int BRNO = 0;
    int Count = 0;

    // Item 1..68 (item 20 is Count and has no text; 0, 20 and out-of-range read empty).
    QStringView item(int n) const
    {
        if (n < 1 || n > kItemCount) return {};
        const std::uint32_t b = n == 1 ? 0 : m_end[n - 2];
        return QStringView(m_text).mid(b, m_end[n - 1] - b);
    }
    QString itemString(int n) const { return item(n).toString(); }
    void setItem(int n, QStringView value);

    // Sets all 68 items at once; values[i] is item i + 1. Faster than 68 setItem calls.
    template <typename Range> void assign(const Range &values)
    {
        m_text.clear();
        qsizetype total = 0;
        for (const auto &v : values) total += v.size();
        m_text.reserve(total);
        int i = 0;
        for (const auto &v : values) {
            if (i >= kItemCount) break;
            m_text.append(v);
            m_end[i++] = std::uint32_t(m_text.size());
        }
        for (; i < kItemCount; ++i) m_end[i] = std::uint32_t(m_text.size());
        m_text.squeeze();
    }

    bool operator==(const TBase &o) const { return m_text == o.m_text && m_end == o.m_end; }

private:
    QString m_text;
    std::array<std::uint32_t, kItemCount> m_end;
};

} // namespace korvel
