#include "TBase.h"

namespace korvel {

void TBase::setItem(int n, QStringView value)
{
    // Item 20 is the volume count, kept in the `Count` member; it has no text.
    if (n < 1 || n > kItemCount || n == Item::Count) return;
    const std::uint32_t b = n == 1 ? 0 : m_end[n - 2];
    const std::uint32_t e = m_end[n - 1];
    const qint64 delta = qint64(value.size()) - qint64(e - b);
    m_text.replace(b, e - b, value.toString());
    for (int i = n - 1; i < kItemCount; ++i) m_end[i] = std::uint32_t(qint64(m_end[i]) + delta);
}

} // namespace korvel
