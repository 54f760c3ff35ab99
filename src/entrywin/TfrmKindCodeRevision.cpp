/*
 * The constructor first makes sure the classification tables exist; a failure is reported, but the
 * dialog still opens. It shows the explanation and one captioned memo per table file. A file that
 * cannot be read is flagged and shown read-only with its error text. `BtnOKClick` writes each
 * readable memo back in table order and accepts only when every write succeeded.
 */
#include "TfrmKindCodeRevision.h"
#include "OkCancelRow.h"

#include "ItemNames.h"
#include "KindCode.h"
#include "Prompts.h"
#include "SaveFailure.h"
#include "Settings.h"
#include "TextFile.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace korvel {

TfrmKindCodeRevision::TfrmKindCodeRevision(const QString &dataDir, const ItemNames &names, Prompts &prompts,
                                           QWidget *parent)
    : QDialog(parent), m_dataDir(dataDir), m_prompts(prompts)
{
    setObjectName(QStringLiteral("frmKindCodeRevision"));
    // The message names only the path of the first table file.
    if (!ensureKindCodeTables(dataDir))
        m_prompts.error(saveFailedMessage(dataFile(dataDir, QLatin1String(kCodeIni[0]))));
    setWindowTitle(names.itemName(KindCD) + QStringLiteral("修正"));

    auto *layout = new QVBoxLayout(this);
    // Windows line breaks become plain newlines so the label does not show them as doubled breaks.
    auto *message = new QLabel(kindCodeExplanation(names).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    message->setObjectName(QStringLiteral("lblMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    layout->addWidget(message);

    auto *panels = new QHBoxLayout;
    const QString captions[3] = {names.audienceLabel(), names.formLabel(), names.contentLabel()};
    for (int t = 0; t < 3; ++t) {
        auto *panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("pnlKind%1").arg(t + 1));
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        auto *caption = new QLabel(captions[t], panel);
        caption->setTextFormat(Qt::PlainText);
        panelLayout->addWidget(caption);
        m_memos[t] = new QPlainTextEdit(panel);
        m_memos[t]->setObjectName(QStringLiteral("txtKind%1").arg(t + 1));
        m_memos[t]->setLineWrapMode(QPlainTextEdit::NoWrap);
        // The stored text as it is, section line included, for free editing.
        const DecodedText text = readTextFile(dataFile(dataDir, QLatin1String(kCodeIni[t])));
        m_memos[t]->setPlainText(splitLines(text.text).join(QLatin1Char('\n')));
        // A file that is there but cannot be read is shown as such and
        // never written over with an empty memo.
        m_unreadable[t] = !text.readError.isEmpty();
        if (m_unreadable[t]) {
            m_memos[t]->setPlainText(text.readError);
            m_memos[t]->setReadOnly(true);
        }
        panelLayout->addWidget(m_memos[t], 1);
        // Stretch factors 2, 2 and 3 make the third panel the widest.
        panels->addWidget(panel, t == 2 ? 3 : 2);
    }
    layout->addLayout(panels, 1);

    const OkCancelRow buttons = addOkCancelRow(this, layout, "BtnOK", "BtnCancel");
    connect(buttons.ok, &QPushButton::clicked, this, &TfrmKindCodeRevision::BtnOKClick);
    resize(640, 480);
}

void TfrmKindCodeRevision::BtnOKClick()
{
    for (int t = 0; t < 3; ++t) {
        if (m_unreadable[t]) continue;
        const QString path = dataFile(m_dataDir, QLatin1String(kCodeIni[t]));
        // The first failed write stops the loop without accepting. Tables before it are already
        // written; later ones are untouched.
        if (!reportSave(m_prompts, path, writeLines(path, splitLines(m_memos[t]->toPlainText())))) return;
    }
    accept();
}

} // namespace korvel
