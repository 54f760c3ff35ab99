#pragma once
// One row of the collection: one physical volume with its 68 numbered items.
//
// A row is a view into shared text: the rows of a loaded file all point into
// one buffer holding the file's unescaped items end to end (see RowArena in
// RowLine.h), each with its start there and the end of every item relative
// to it. A 100,000-row collection then takes little more than its file; one
// string per row, let alone 68, cost twice that. Changing a row gives that
// row alone its own text (copy-on-write), so its copies and the rows beside
// it keep what they read.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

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

namespace detail {

// Text that rows point into: a loaded file's items laid end to end, or one
// row's own items. Never changed once its rows are handed out; copies of
// rows only count references (atomically), so they can be read on any thread.
struct RowText {
    std::atomic<int> ref{1};
    const char16_t *chars = nullptr;
    // The 68 item ends of a row longer than 65,535 characters, which the
    // rows' 16-bit ends cannot hold; such a row always has its own text.
    std::unique_ptr<std::uint32_t[]> wideEnds;
    QByteArray bytes; // the storage of a file read as UTF-16LE, items written over it
    QString string;   // the storage otherwise
};

} // namespace detail

class TBase {
public:
    TBase() = default;
    TBase(const TBase &o) noexcept
        : BRNO(o.BRNO), Count(o.Count), m_text(o.m_text), m_start(o.m_start), m_end(o.m_end)
    {
        if (m_text) m_text->ref.fetch_add(1, std::memory_order_relaxed);
    }
    TBase(TBase &&o) noexcept
        : BRNO(o.BRNO), Count(o.Count), m_text(std::exchange(o.m_text, nullptr)), m_start(o.m_start), m_end(o.m_end)
    {
    }
    TBase &operator=(const TBase &o) noexcept
    {
        if (this != &o) *this = TBase(o);
        return *this;
    }
    TBase &operator=(TBase &&o) noexcept
    {
        if (this != &o) {
            release();
            BRNO = o.BRNO;
            Count = o.Count;
            m_text = std::exchange(o.m_text, nullptr);
            m_start = o.m_start;
            m_end = o.m_end;
        }
        return *this;
    }
    ~TBase() { release(); }

    int BRNO = 0;
    int Count = 0;

    // Item 1..68 (item 20 is Count and has no text; 0, 20 and out-of-range read empty).
    QStringView item(int n) const
    {
        if (n < 1 || n > kItemCount || !m_text) return {};
        if (const std::uint32_t *wide = m_text->wideEnds.get()) [[unlikely]] {
            const std::uint32_t b = n == 1 ? 0 : wide[n - 2];
            return QStringView(m_text->chars + b, qsizetype(wide[n - 1] - b));
        }
        const std::uint32_t b = n == 1 ? 0 : m_end[n - 2];
        return QStringView(m_text->chars + m_start + b, qsizetype(m_end[n - 1] - b));
    }
    QString itemString(int n) const { return item(n).toString(); }
    // Gives this row its own text; its copies and other rows are not changed.
    void setItem(int n, QStringView value);

    // Sets all 68 items at once; values[i] is item i + 1. Faster than 68 setItem calls.
    template <typename Range> void assign(const Range &values)
    {
        QString text;
        qsizetype total = 0;
        for (const auto &v : values) total += v.size();
        text.reserve(total);
        std::array<std::uint32_t, kItemCount> ends{};
        int i = 0;
        for (const auto &v : values) {
            if (i >= kItemCount) break;
            text.append(v);
            ends[i++] = std::uint32_t(text.size());
        }
        for (; i < kItemCount; ++i) ends[i] = std::uint32_t(text.size());
        adopt(std::move(text), ends);
    }

    bool operator==(const TBase &o) const;

private:
    friend class RowArena;
    // Takes `text` as this row's own, items ending at `ends`.
    void adopt(QString &&text, const std::array<std::uint32_t, kItemCount> &ends);
    void release() noexcept
    {
        if (m_text && m_text->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_text;
        m_text = nullptr;
    }

    detail::RowText *m_text = nullptr; // null: every item empty
    std::uint32_t m_start = 0;         // the row's first character in m_text
    std::array<std::uint16_t, kItemCount> m_end{}; // item ends from m_start
};

} // namespace korvel
