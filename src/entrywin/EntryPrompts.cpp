#include "EntryPrompts.h"

#include <QApplication>
#include <QMessageBox>

namespace korvel {

namespace {

QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, parent);
    box.setObjectName(QStringLiteral("EntryMessage"));
    // Titles and names are shown as typed, never as markup.
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    box.hide();
    // What a confirmation starts may take a while: the window under the box
    // is drawn again first.
    if (parent)
        parent->window()->repaint();
    return box.clickedButton() ? box.standardButton(box.clickedButton()) : QMessageBox::StandardButton(answer);
}

} // namespace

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
    keepingFocus(m_window, [&] {
        if (m_forward)
            m_forward->warning(text);
        else
            ask(m_window, QMessageBox::Warning, text, QMessageBox::Ok);
        return 0;
    });
}

void EntryPrompts::information(const QString &text)
{
    keepingFocus(m_window, [&] {
        if (m_forward)
            m_forward->information(text);
        else
            ask(m_window, QMessageBox::Information, text, QMessageBox::Ok);
        return 0;
    });
}

void EntryPrompts::error(const QString &text)
{
    keepingFocus(m_window, [&] {
        if (m_forward)
            m_forward->error(text);
        else
            ask(m_window, QMessageBox::Critical, text, QMessageBox::Ok);
        return 0;
    });
}

bool EntryPrompts::confirmYesNo(const QString &text)
{
    return keepingFocus(m_window, [&] {
        if (m_forward)
            return m_forward->confirmYesNo(text);
        return ask(m_window, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               == QMessageBox::Yes;
    });
}

Prompts::Answer EntryPrompts::confirmYesNoCancel(const QString &text)
{
    return keepingFocus(m_window, [&] {
        if (m_forward)
            return m_forward->confirmYesNoCancel(text);
        switch (ask(m_window, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QMessageBox::Yes)) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return Answer::Cancel;
        }
    });
}

bool EntryPrompts::confirmOkCancel(const QString &text)
{
    return keepingFocus(m_window, [&] {
        if (m_forward)
            return m_forward->confirmOkCancel(text);
        return ask(m_window, QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
               == QMessageBox::Ok;
    });
}

} // namespace korvel
