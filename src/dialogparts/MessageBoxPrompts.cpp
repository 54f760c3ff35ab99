#include "MessageBoxPrompts.h"
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace korvel {

namespace {

// A box with a short text ("完了しました") is narrower than its own title
// bar needs; the window manager would cut the title. The box's grid takes a
// spacer as wide as the title plus the frame's icon and buttons.
void keepTitleWhole(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid) return;
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// Messages carry titles, folder and category names: shown as plain text, so
// markup in a name is never rendered (a message box guesses otherwise).
QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    keepTitleWhole(box);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    box.hide();
    // What a confirmation starts may run a while on this thread: the window
    // under the box is drawn again now, so the box does not stay on it.
    if (QWidget *under = parent ? parent->window() : QApplication::activeWindow())
        under->repaint();
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : QMessageBox::StandardButton(answer);
}
} // namespace

void MessageBoxPrompts::warning(const QString &text)
{
    ask(m_parent, QMessageBox::Warning, text, QMessageBox::Ok);
}

void MessageBoxPrompts::information(const QString &text)
{
    ask(m_parent, QMessageBox::Information, text, QMessageBox::Ok);
}

void MessageBoxPrompts::error(const QString &text)
{
    ask(m_parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

bool MessageBoxPrompts::confirmYesNo(const QString &text)
{
    return ask(m_parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

Prompts::Answer MessageBoxPrompts::confirmYesNoCancel(const QString &text)
{
    switch (ask(m_parent, QMessageBox::Question, text,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

bool MessageBoxPrompts::confirmOkCancel(const QString &text)
{
    return ask(m_parent, QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
           == QMessageBox::Ok;
}

} // namespace korvel
