#pragma once
// The messages of the entry window. Its boxes belong to the window itself:
// they open over it, and closing one leaves the user in the window, in the
// control that had the focus, rather than in the main window that owns the
// program's other boxes.
//
// Given other prompts (batch use, scripted answers), the texts go to them
// and only the focus is looked after.
#include "MessageBoxPrompts.h"
#include "Prompts.h"

#include <QPointer>
#include <QWidget>

namespace korvel {

// Around a box or dialog opened over a window: afterwards the window is the
// active one again and the control that had the focus has it again, so the
// next keystrokes go where they went before.
class FocusReturn {
public:
    explicit FocusReturn(QWidget *window);
    ~FocusReturn();
    FocusReturn(const FocusReturn &) = delete;
    FocusReturn &operator=(const FocusReturn &) = delete;

private:
    QPointer<QWidget> m_window, m_control;
};

class EntryPrompts : public Prompts {
public:
    // `window`: the parent of every box. `forward`: prompts that answer
    // instead of message boxes, or null for message boxes.
    explicit EntryPrompts(QWidget *window, Prompts *forward = nullptr)
        : m_window(window), m_forward(forward), m_boxes(window)
    {
    }

    void warning(const QString &text) override;
    void information(const QString &text) override;
    void error(const QString &text) override;
    bool confirmYesNo(const QString &text) override;
    Answer confirmYesNoCancel(const QString &text) override;
    bool confirmOkCancel(const QString &text) override;

    QWidget *window() const { return m_window; }

private:
    Prompts &answering() { return m_forward ? *m_forward : m_boxes; }

    QPointer<QWidget> m_window;
    Prompts *m_forward;
    MessageBoxPrompts m_boxes;
};

} // namespace korvel
