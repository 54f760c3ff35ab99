/*
 * Implements Prompts with standard message boxes shown over an optional parent widget, one box per
 * call.
 */
#pragma once
// Prompts answered by the user through standard message boxes.
#include "Prompts.h"
#include <QPointer>
#include <QWidget>

namespace korvel {

class MessageBoxPrompts : public Prompts {
public:
    explicit MessageBoxPrompts(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void warning(const QString &text) override;
    void information(const QString &text) override;
    void error(const QString &text) override;
    bool confirmYesNo(const QString &text) override;
    Answer confirmYesNoCancel(const QString &text) override;
    bool confirmOkCancel(const QString &text) override;

private:
    // The QPointer turns null when the parent widget is destroyed, so a deleted parent is never
    // used.
    QPointer<QWidget> m_parent;
};

} // namespace korvel
