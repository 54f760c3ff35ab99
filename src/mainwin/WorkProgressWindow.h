#pragma once
// The progress window of the collection's long work (a change or a load of
// a large file, a slow disk): it appears only once the work has taken a
// moment, blocks the other windows while it is up, shows the share done
// and lets the user stop a change before its file is replaced.
#include "Collection.h"

#include <QElapsedTimer>
#include <QPointer>

class QWidget;

namespace korvel {

class TfrmWait;

class WorkProgressWindow : public WorkProgress {
public:
    // Work shorter than `delayMs` shows no window at all.
    explicit WorkProgressWindow(QWidget *owner, int delayMs = 250);
    ~WorkProgressWindow() override;
    WorkProgressWindow(const WorkProgressWindow &) = delete;
    WorkProgressWindow &operator=(const WorkProgressWindow &) = delete;

    void begin() override;
    bool step(int percent, bool canStop) override;
    void end() override;
    TfrmWait *window() const { return m_wait; }

private:
    void open();
    QWidget *m_owner;
    int m_delayMs;
    QPointer<TfrmWait> m_wait;
    QElapsedTimer m_started, m_shown;
    bool m_stopped = false;
    bool m_stopFlagBefore = false;
};

} // namespace korvel
