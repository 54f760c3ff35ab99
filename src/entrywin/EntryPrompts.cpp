#include "EntryPrompts.h"

#include <QApplication>

namespace korvel {

FocusReturn::FocusReturn(QWidget *window) : m_window(window ? window->window() : nullptr)
{
    // The control to come back to: the one with the focus, or the one the
    // window gives it when it is not the active window just now.
    m_control = QApplication::focusWidget();
    if (m_window && (!m_control || m_control->window() != m_window))
        m_control = m_window->focusWidget();
}

FocusReturn::~FocusReturn()
{
    if (!m_window || !m_window->isVisible())
        return;
    // A step may have moved the focus on purpose (a new volume starts in the
    // code box); only a focus that went nowhere goes back.
    auto usable = [this](QWidget *w) { return w && w->isVisible() && w->isEnabled() && w->window() == m_window; };
    if (!usable(m_window->focusWidget()) && usable(m_control))
        m_control->setFocus(Qt::ActiveWindowFocusReason);
    if (!m_window->isActiveWindow())
        m_window->activateWindow();
}

namespace {

template <typename F>
auto keepingFocus(QWidget *window, F &&show)
{
    FocusReturn back(window);
    return show();
}

} // namespace

void EntryPrompts::warning(const QString &text)
{
    keepingFocus(m_window, [&] { answering().warning(text); });
}

void EntryPrompts::information(const QString &text)
{
    keepingFocus(m_window, [&] { answering().information(text); });
}

void EntryPrompts::error(const QString &text)
{
    keepingFocus(m_window, [&] { answering().error(text); });
}

bool EntryPrompts::confirmYesNo(const QString &text)
{
    return keepingFocus(m_window, [&] { return answering().confirmYesNo(text); });
}

Prompts::Answer EntryPrompts::confirmYesNoCancel(const QString &text)
{
    return keepingFocus(m_window, [&] { return answering().confirmYesNoCancel(text); });
}

bool EntryPrompts::confirmOkCancel(const QString &text)
{
    return keepingFocus(m_window, [&] { return answering().confirmOkCancel(text); });
}

} // namespace korvel
