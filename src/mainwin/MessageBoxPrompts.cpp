/*
 * Shows Prompts as modal QMessageBox dialogs over m_parent, each titled with the application's
 * display name. The yes/no and OK/Cancel questions have the affirmative button as default; the
 * three-way question passes Yes and No through and maps any other result, such as closing the box,
 * to Cancel.
 */
#include "MessageBoxPrompts.h"
#include <QApplication>
#include <QMessageBox>

namespace korvel {

namespace {
QString caption()
{
    return QApplication::applicationDisplayName();
}
} // namespace

void MessageBoxPrompts::warning(const QString &text)
{
    QMessageBox::warning(m_parent, caption(), text);
}

void MessageBoxPrompts::information(const QString &text)
{
    QMessageBox::information(m_parent, caption(), text);
}

void MessageBoxPrompts::error(const QString &text)
{
    QMessageBox::critical(m_parent, caption(), text);
}

bool MessageBoxPrompts::confirmYesNo(const QString &text)
{
    // Any answer but Yes, including closing the box, returns false.
    return QMessageBox::question(m_parent, caption(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes)
           == QMessageBox::Yes;
}

Prompts::Answer MessageBoxPrompts::confirmYesNoCancel(const QString &text)
{
    switch (QMessageBox::question(m_parent, caption(), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Yes)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

bool MessageBoxPrompts::confirmOkCancel(const QString &text)
{
    // Only OK returns true; Cancel or closing the box returns false.
    return QMessageBox::question(m_parent, caption(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok)
           == QMessageBox::Ok;
}

} // namespace korvel
