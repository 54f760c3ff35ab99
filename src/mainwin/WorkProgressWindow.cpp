#include "WorkProgressWindow.h"

#include "StopFlag.h"
#include "TfrmWait.h"

#include <QApplication>
#include <QWidget>

namespace korvel {

WorkProgressWindow::WorkProgressWindow(QWidget *owner, int delayMs) : m_owner(owner), m_delayMs(delayMs) {}

WorkProgressWindow::~WorkProgressWindow() { end(); }

void WorkProgressWindow::begin()
{
    end();
    m_started.start();
    m_stopped = false;
}

void WorkProgressWindow::open()
{
    // The window's stop sets the flag the lookups read as well; a lookup
    // running beside this work keeps the flag it had.
    m_stopFlagBefore = StopFlag();
    // Over the window the user works in (the entry window during a save):
    // closing it then gives that window the keyboard back, not the main one.
    QWidget *active = QApplication::activeWindow();
    m_wait = new TfrmWait(QStringLiteral("処理中"), active ? active : m_owner);
    m_wait->setWindowModality(Qt::ApplicationModal);
    QObject::connect(m_wait, &QDialog::finished, [this] { m_stopped = true; });
    m_wait->show();
    m_shown.invalidate();
}

bool WorkProgressWindow::step(int percent, bool canStop)
{
    if (m_stopped) return !canStop;
    if (!m_started.isValid()) m_started.start(); // a load outside an operation
    if (!m_wait) {
        if (m_started.elapsed() < m_delayMs) return true;
        open();
    }
    m_wait->setStoppable(canStop);
    // Drawn and asked for a stop at a steady pace, not at every call.
    if (!m_shown.isValid() || m_shown.elapsed() >= 40) {
        m_wait->setPercent(percent);
        QApplication::processEvents();
        m_shown.start();
    }
    return !m_stopped || !canStop;
}

void WorkProgressWindow::end()
{
    m_started.invalidate();
    if (!m_wait) return;
    const QPointer<TfrmWait> wait = m_wait;
    m_wait = nullptr;
    // Closed by the program, not stopped by the user.
    QObject::disconnect(wait, &QDialog::finished, nullptr, nullptr);
    wait->setStoppable(true);
    wait->close();
    StopFlag() = m_stopFlagBefore;
}

} // namespace korvel
