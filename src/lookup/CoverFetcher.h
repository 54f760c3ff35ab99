#pragma once
// Cover downloads off the window's thread. A window works out a cover with
// planCoverImage (files only, no network), shows that at once and hands the
// download, when one is due, to a CoverFetcher; the picture comes back as a
// signal on the window's thread. Requests belong to a round: restart() begins
// a new one when the window moves on (another book, another list), and from
// then on no answer of the old round reaches the window.
#include "DownloadOperation.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <memory>

namespace korvel {

class CoverFetcher : public QObject {
    Q_OBJECT
public:
    // At most `parallel` downloads of the current round run at a time; the
    // rest wait their turn.
    explicit CoverFetcher(int parallel = 4, QObject *parent = nullptr);
    // Abandons what is under way and waits for it to give up (libcurl notices
    // within about a second); nothing is delivered afterwards.
    ~CoverFetcher() override;

    // Queues the plan's download and returns its ticket (tickets never
    // repeat), or 0 when the plan needs none. The downloads never touch
    // StopFlag and show nothing.
    quint64 fetch(const CoverPlan &plan, const CoverCache &cache);
    // A new round. Queued downloads of the old one never start; those under
    // way finish into the cache (the next look finds them there), but their
    // answers are dropped.
    void restart();
    // The same, abandoning the downloads under way as well ("中止").
    void stop();
    // Downloads of the current round not answered yet.
    int outstanding() const { return m_outstanding; }
    // Nothing queued and every started download answered (or dropped).
    bool idle() const { return m_queue.empty() && m_unanswered == 0; }

signals:
    // The answer to a ticket of the current round: the downloaded picture,
    // or the no-image picture when the download failed (`downloaded` false).
    void fetched(quint64 ticket, const QString &file, bool downloaded);

private:
    struct Job {
        quint64 ticket = 0;
        CoverPlan plan;
        CoverCache cache;
    };
    void startQueued();
    void deliver(quint64 round, quint64 ticket, const QString &file, bool downloaded);

    int m_parallel;
    QThreadPool m_pool;
    std::deque<Job> m_queue; // current round, not started
    quint64 m_round = 0;
    quint64 m_lastTicket = 0;
    int m_running = 0;       // current round, started, not answered
    int m_outstanding = 0;   // current round, queued or running
    int m_unanswered = 0;    // any round, started, answer not handled yet
    // Set when the round's running downloads are abandoned; each round has
    // its own, so a new round's downloads never see an old one's.
    std::shared_ptr<std::atomic<bool>> m_abandon;
};

} // namespace korvel
