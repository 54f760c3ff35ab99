/*
 * `readDetailsNoteMenu` loads the comDetaisNote lines from the data folder. `TfrmItemEdit` shows
 * the given lines one per memo line, and `lines` splits the memo text back into lines.
 * `btnOKClick` writes them as UTF-16LE and accepts only when `reportSave` reports success.
 */
#include "TfrmItemEdit.h"
#include "OkCancelRow.h"

#include "Prompts.h"
#include "SaveFailure.h"
#include "Settings.h"
#include "TextFile.h"

#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>

namespace korvel {

QStringList readDetailsNoteMenu(const QString &dataDir)
{
    return readLines(dataFile(dataDir, QLatin1String(kDetailsNoteMenuFile)));
}

TfrmItemEdit::TfrmItemEdit(const QString &caption, const QStringList &lines, const QString &dataDir,
                           Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_dataDir(dataDir), m_prompts(prompts)
{
    setObjectName(QStringLiteral("frmItemEdit"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("txtEdit"));
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Joined with newlines so each item is one memo line. NoWrap keeps a long item from looking
    // like several.
    m_edit->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(m_edit, 1);
    // Enter makes new lines in the memo; the buttons take clicks and Alt keys.
    const OkCancelRow buttons = addOkCancelRow(this, layout, "btnOK", "btnCancel");
    connect(buttons.ok, &QPushButton::clicked, this, &TfrmItemEdit::btnOKClick);
    resize(360, 380);
}

QStringList TfrmItemEdit::lines() const { return splitLines(m_edit->toPlainText()); }

void TfrmItemEdit::btnOKClick()
{
    const QString path = dataFile(m_dataDir, QLatin1String(kDetailsNoteMenuFile));
    QString error;
    // On a failed write the dialog stays open with the text as typed.
    if (!reportSave(m_prompts, path, writeLines(path, lines(), TextEncoding::Utf16LE, &error))) return;
    accept();
}

} // namespace korvel
