/*
 * Shows the plug-in progress window and drives it for the host. WindowHostUi keeps one TfrmWait
 * through a QPointer, which becomes null once that window is deleted. waitWindowView opens the
 * window, waitBarView updates it and reports whether it is still shown, and waitWindowClose closes
 * it. A user stop by button, Escape or the close box sets StopFlag, but only when the window is
 * stoppable.
 */
#include "TfrmWait.h"

#include "StopFlag.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

TfrmWait::TfrmWait(const QString &caption, QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("しばらくお待ちください")));
    m_bar = new QProgressBar;
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    v->addWidget(m_bar);
    auto *h = new QHBoxLayout;
    m_counter = new QLabel(QStringLiteral("-/-"));
    m_counter->setObjectName(QStringLiteral("lblCount"));
    h->addWidget(m_counter);
    h->addStretch();
    m_stopButton = new QPushButton(QStringLiteral("中止(&X)"));
    m_stopButton->setObjectName(QStringLiteral("btnStop"));
    connect(m_stopButton, &QPushButton::clicked, this, &TfrmWait::stop);
    h->addWidget(m_stopButton);
    v->addLayout(h);
    setFixedWidth(320);
    if (owner) {
        adjustSize();
        const QRect g = owner->window()->frameGeometry();
        // adjustSize runs first, so rect() has its final height when centring on the owner's
        // window frame.
        move(g.center() - rect().center());
    }
}

void TfrmWait::setProgress(int position, int maximum)
{
    if (position == 0 && maximum == 0)
        return;
    // Truncated, never rounded up to a full bar before the end.
    const int pct = maximum > 0 ? int(qint64(position) * 100 / maximum) : 0;
    m_bar->setValue(qBound(0, pct, 100));
    m_counter->setText(QString::number(position) + QLatin1Char('/') + QString::number(maximum));
}

void TfrmWait::setPercent(int percent)
{
    // The counter says it; the bar would say it a second time.
    m_bar->setTextVisible(false);
    m_bar->setValue(qBound(0, percent, 100));
    // The clamped value is read back, so 150 shows as "100%".
    m_counter->setText(QString::number(m_bar->value()) + QLatin1Char('%'));
}

void TfrmWait::setStoppable(bool stoppable)
{
    m_stoppable = stoppable;
    m_stopButton->setEnabled(stoppable);
}

QString TfrmWait::counterText() const { return m_counter->text(); }
int TfrmWait::percent() const { return m_bar->value(); }

// This goes through closeEvent, which either sets StopFlag or refuses to close.
void TfrmWait::stop() { close(); }

void TfrmWait::reject()
{
    if (!m_stoppable) return;
    StopFlag() = true;
    QDialog::reject();
}

void TfrmWait::closeEvent(QCloseEvent *e)
{
    if (!m_stoppable) {
        e->ignore();
        return;
    }
    StopFlag() = true;
    QDialog::closeEvent(e);
}

void WindowHostUi::waitWindowView(const QString &caption)
{
    // The old window is deleted without being closed, so StopFlag is not set.
    if (m_wait)
        m_wait->deleteLater();
    m_wait = new TfrmWait(caption.isEmpty() ? QStringLiteral("処理中") : caption, m_owner);
    m_wait->show();
    // This lets the window appear before control returns to the plug-in.
    QCoreApplication::processEvents();
}

bool WindowHostUi::waitBarView(int position, int maximum)
{
    if (!m_wait || !m_wait->isVisible())
        return false;
    m_wait->setProgress(position, maximum);
    QCoreApplication::processEvents();
    // Handled events may include the user's stop, which hides the window. The result tells whether
    // the window is still shown.
    return m_wait && m_wait->isVisible();
}

void WindowHostUi::waitWindowClose()
{
    // Pending events are handled before the window is closed.
    QCoreApplication::processEvents();
    if (m_wait) {
        // Closing by the program is not a stop: keep StopFlag as it is.
        const bool stopped = StopFlag();
        m_wait->close();
        StopFlag() = stopped;
    }
}

} // namespace korvel
