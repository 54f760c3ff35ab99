#include "ScanCodes.h"

#include "BookCode.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel::scan {

namespace {

bool thirteenDigits(const QString &s)
{
    return s.size() == 13 && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QPointF centre(const QPolygonF &p)
{
    if (p.isEmpty())
        return {};
    QPointF sum;
    for (const QPointF &pt : p)
        sum += pt;
    return sum / qreal(p.size());
}

// The longest side of a symbol's outline: about its width along the bars'
// reading direction, whatever way the picture is turned.
qreal extent(const QPolygonF &p)
{
    qreal best = 0;
    for (qsizetype i = 0; i < p.size(); ++i)
        best = std::max(best, QLineF(p[i], p[(i + 1) % p.size()]).length());
    return best;
}

} // namespace

CodeKind classify(const QString &digits)
{
    if (!thirteenDigits(digits))
        return CodeKind::None;
    // The second code is no article of its own: a 192 code is never a book.
    if (digits.startsWith(u"192"))
        return JANCD(digits).isEmpty() ? CodeKind::None : CodeKind::Second;
    return ISBNCD(digits).isEmpty() ? CodeKind::None : CodeKind::Book;
}

bool isIsbn13(const QString &code)
{
    return !BookIdentity(code).isEmpty() && code.size() == 13;
}

FrameBooks pairSymbols(const QList<Symbol> &symbols)
{
    QList<Symbol> books, seconds;
    QSet<QString> seen;
    for (const Symbol &s : symbols) {
        const CodeKind kind = classify(s.text);
        if (kind == CodeKind::None || seen.contains(s.text))
            continue;
        seen.insert(s.text);
        (kind == CodeKind::Book ? books : seconds).append(s);
    }

    // Greedy nearest pairs: the second code of a book is printed right
    // under (or, upside down, above) its ISBN, so within a few widths.
    struct Candidate { qreal distance; qsizetype book, second; };
    std::vector<Candidate> candidates;
    for (qsizetype b = 0; b < books.size(); ++b) {
        if (!isIsbn13(books[b].text))
            continue;
        const qreal reach = 3.0 * std::max<qreal>(extent(books[b].outline), 1.0);
        for (qsizetype s = 0; s < seconds.size(); ++s) {
            const qreal d = QLineF(centre(books[b].outline), centre(seconds[s].outline)).length();
            // A lone pair in the picture belongs together whatever the
            // outlines say (a symbol read from one line has no height).
            if (d <= reach || (books.size() == 1 && seconds.size() == 1))
                candidates.push_back({d, b, s});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });
    std::vector<qsizetype> secondOf(size_t(books.size()), -1);
    std::vector<bool> secondUsed(size_t(seconds.size()), false);
    for (const Candidate &c : candidates) {
        if (secondOf[size_t(c.book)] >= 0 || secondUsed[size_t(c.second)])
            continue;
        secondOf[size_t(c.book)] = c.second;
        secondUsed[size_t(c.second)] = true;
    }

    FrameBooks frame;
    for (qsizetype b = 0; b < books.size(); ++b) {
        FrameBooks::Book book{books[b].text, {}, books[b].outline};
        if (const qsizetype s = secondOf[size_t(b)]; s >= 0) {
            book.second = seconds[s].text;
            book.outline = book.outline.united(seconds[s].outline);
        }
        frame.books.append(book);
    }
    for (qsizetype s = 0; s < seconds.size(); ++s)
        if (!secondUsed[size_t(s)])
            frame.loneSeconds.append(seconds[s].text);
    std::sort(frame.books.begin(), frame.books.end(), [](const FrameBooks::Book &a, const FrameBooks::Book &b) {
        const QPointF ca = centre(a.outline), cb = centre(b.outline);
        return ca.y() != cb.y() ? ca.y() < cb.y() : ca.x() < cb.x();
    });
    return frame;
}

void CodeAssembler::take(const QString &code, QStringList &out)
{
    QString book = BookIdentity(code);
    if (book.isEmpty())
        book = code.left(13);
    if (book == m_lastBook)
        return;
    m_lastBook = book;
    out.append(code);
}

QStringList CodeAssembler::addFrame(const FrameBooks &frame, qint64 nowMs)
{
    QStringList out;
    QStringList isbnsHere;
    auto dropPending = [this](const QString &isbn) {
        m_pending.removeIf([&](const Pending &p) { return p.isbn == isbn; });
    };
    for (const FrameBooks::Book &b : frame.books) {
        if (!b.second.isEmpty()) {
            take(b.joined(), out);
            dropPending(b.code);
            isbnsHere.append(b.code);
        } else if (!isIsbn13(b.code)) {
            take(b.code, out); // a JAN of another article has no second code
        } else {
            isbnsHere.append(b.code);
            // The book just taken, still in view, waits for nothing: a wait
            // started now would end after the next book and take it again.
            if (BookIdentity(b.code) != m_lastBook
                && std::none_of(m_pending.begin(), m_pending.end(), [&](const Pending &p) { return p.isbn == b.code; }))
                m_pending.append({b.code, nowMs});
        }
    }
    // A second code read without its ISBN: only the ISBN of the frame right
    // before, when that frame showed no other, can be its book. Anything
    // looser could join the ISBN of one book to the price of the next.
    if (frame.books.isEmpty() && frame.loneSeconds.size() == 1 && m_prevFrameIsbns.size() == 1) {
        const QString isbn = m_prevFrameIsbns.front();
        if (std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending &p) { return p.isbn == isbn; })) {
            take(isbn + frame.loneSeconds.front(), out);
            dropPending(isbn);
        }
    }
    m_prevFrameIsbns = isbnsHere;
    out += poll(nowMs);
    return out;
}

QStringList CodeAssembler::poll(qint64 nowMs)
{
    QStringList out;
    for (qsizetype i = 0; i < m_pending.size();) {
        if (nowMs - m_pending[i].since >= kSecondCodeWaitMs) {
            take(m_pending[i].isbn, out);
            m_pending.removeAt(i);
        } else {
            ++i;
        }
    }
    return out;
}

QStringList CodeAssembler::finish()
{
    QStringList out;
    for (const Pending &p : std::as_const(m_pending))
        take(p.isbn, out);
    m_pending.clear();
    m_prevFrameIsbns.clear();
    return out;
}

} // namespace korvel::scan
