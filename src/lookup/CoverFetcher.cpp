#include "CoverFetcher.h"

#include <algorithm>

namespace korvel {

CoverFetcher::CoverFetcher(int parallel, QObject *parent)
    : QObject(parent), m_parallel(std::max(1, parallel)), m_abandon(std::make_shared<std::atomic<bool>>(false))
{
    // Room for a round's downloads while an old round's still finish.
    m_pool.setMaxThreadCount(2 * m_parallel);
}

CoverFetcher::~CoverFetcher()
{
    stop();
    // Every round's flag is set by now: running downloads give up soon.
    // Answers posted meanwhile die with this object's pending events.
    m_pool.waitForDone();
}

quint64 CoverFetcher::fetch(const CoverPlan &plan, const CoverCache &cache)
{
    if (!plan.needsDownload())
        return 0;
    const quint64 ticket = ++m_lastTicket;
    m_queue.push_back({ticket, plan, cache});
    ++m_outstanding;
    startQueued();
    return ticket;
}

void CoverFetcher::startQueued()
{
    while (m_running < m_parallel && !m_queue.empty()) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        ++m_unanswered;
        m_pool.start([this, job = std::move(job), abandon = m_abandon, round = m_round] {
            QString file = job.cache.noImagePath;
            bool downloaded = false;
            if (!abandon->load()) {
                DownloadControl control;
                control.cancel = abandon.get();
                // A window's download failing must not stop a batch job that
                // happens to run meanwhile; the window decides what a failure
                // means.
                control.raiseStopFlag = false;
                file = downloadCover(job.plan, job.cache, control);
                downloaded = file == job.plan.target;
            }
            QMetaObject::invokeMethod(
                this, [this, round, ticket = job.ticket, file, downloaded] { deliver(round, ticket, file, downloaded); },
                Qt::QueuedConnection);
        });
    }
}

void CoverFetcher::restart()
{
    m_queue.clear();
    ++m_round;
    m_running = 0;
    m_outstanding = 0;
    m_abandon = std::make_shared<std::atomic<bool>>(false);
}

void CoverFetcher::stop()
{
    m_abandon->store(true);
    restart();
}

void CoverFetcher::deliver(quint64 round, quint64 ticket, const QString &file, bool downloaded)
{
    --m_unanswered;
    if (round != m_round)
        return;
    --m_running;
    --m_outstanding;
    startQueued();
    emit fetched(ticket, file, downloaded);
}

} // namespace korvel
