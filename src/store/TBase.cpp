#include "TBase.h"

#include <algorithm>

namespace korvel {

void TBase::setItem(int n, QStringView value)
{
    // Item 20 is the volume count, kept in the `Count` member; it has no text.
    if (n < 1 || n > kItemCount || n == Item::Count) return;
    // The new text is built before the old one is let go: `value` may be a
    // view into it.
    std::array<QStringView, kItemCount> items;
    for (int k = 1; k <= kItemCount; ++k) items[k - 1] = item(k);
    items[n - 1] = value;
    assign(items);
}

void TBase::adopt(QString &&text, const std::array<std::uint32_t, kItemCount> &ends)
{
    auto *own = new detail::RowText;
    if (text.capacity() > text.size()) text.squeeze();
    own->string = std::move(text);
    own->chars = reinterpret_cast<const char16_t *>(own->string.constData());
    if (ends.back() > 0xFFFF) {
        own->wideEnds = std::make_unique<std::uint32_t[]>(kItemCount);
        std::copy(ends.begin(), ends.end(), own->wideEnds.get());
        m_end.fill(0);
    } else {
        for (int i = 0; i < kItemCount; ++i) m_end[i] = std::uint16_t(ends[i]);
    }
    release();
    m_text = own;
    m_start = 0;
}

bool TBase::operator==(const TBase &o) const
{
    if (m_text == o.m_text && m_start == o.m_start && m_end == o.m_end) return true;
    for (int n = 1; n <= kItemCount; ++n)
        if (item(n) != o.item(n)) return false;
    return true;
}

} // namespace korvel
