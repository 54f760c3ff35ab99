#pragma once
// The progress window plug-ins open through WaitWindowView: always on top,
// centred on its owner, "しばらくお待ちください", a bar, a counter and the
// stop button. Stop and closing set StopFlag and release the window.
#include "PluginHost.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;

class QPushButton;

namespace korvel {

class TfrmWait : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWait(const QString &caption, QWidget *owner = nullptr);
    // The bar at position / maximum (truncated percent) and "position/maximum";
    // 0 and 0 leave both as they are.
    void setProgress(int position, int maximum);
    // The share of the work done, for work that counts no items: the bar
    // and "37%".
    void setPercent(int percent);
    // Work that cannot be stopped (a load) greys the stop button and keeps
    // the window from being closed by the user.
    void setStoppable(bool stoppable);
    QString counterText() const;
    int percent() const;

protected:
    void closeEvent(QCloseEvent *e) override;
    // Escape stops as the button does (or does nothing for unstoppable work).
    void reject() override;

private:
    void stop();
    QProgressBar *m_bar = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_stopButton = nullptr;
    bool m_stoppable = true;
};

// The user-interface exports of the window program: the progress window,
// the reload, and what the main window offers for import, export and the
// bulk code list. Called on the user-interface thread.
class WindowHostUi : public HostUi {
public:
    explicit WindowHostUi(QWidget *owner) : m_owner(owner) {}
    void waitWindowView(const QString &caption) override;
    bool waitBarView(int position, int maximum) override;
    void waitWindowClose() override;
    void refresh() override { if (onRefresh) onRefresh(); }
    bool selectExport(const QString &path) override { return onSelectExport ? onSelectExport(path) : false; }
    void acquireCDShow(const QString &path) override { if (onAcquireCDShow) onAcquireCDShow(path); }
    void putBackBulkCode(const QString &code) override { if (onPutBack) onPutBack(code); }
    void inport(const QString &path) override { if (onInport) onInport(path); else HostUi::inport(path); }
    TfrmWait *window() const { return m_wait; }

    std::function<void()> onRefresh;
    std::function<bool(const QString &)> onSelectExport;
    std::function<void(const QString &)> onAcquireCDShow;
    std::function<void(const QString &)> onPutBack;
    std::function<void(const QString &)> onInport;

private:
    QWidget *m_owner;
    QPointer<TfrmWait> m_wait;
};

} // namespace korvel
