/*
 * Shows the data folder's item-name file as plain text for editing and saves it back on OK. The
 * constructor only reads whatever file is there, so ensureItemNameFile has to run first to create
 * a missing file. accept folds the line breaks to CRLF, encodes the text as UTF-16LE and writes it
 * atomically. When the write fails, the dialog stays open with the edited text.
 */
#include "TfrmItemNameRevision.h"
#include "Settings.h"
#include "TextFile.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvel {

bool TfrmItemNameRevision::ensureItemNameFile(const QString &dataDir, const ItemNames &inUse, QString *error)
{
    // An existing file is left as it is, even if it lacks names that `inUse` knows; only a missing
    // file is created from the names in use.
    if (QFileInfo::exists(dataFile(dataDir, QLatin1String(kItemNameIni))))
        return true;
    return inUse.write(dataDir, error);
}

TfrmItemNameRevision::TfrmItemNameRevision(const QString &dataDir, Prompts *prompts, QWidget *parent)
    : QDialog(parent), m_path(dataFile(dataDir, QLatin1String(kItemNameIni))), m_prompts(prompts)
{
    setObjectName(u"frmItemNameRevision"_s);
    setWindowTitle(u"項目名設定"_s);

    auto *explain = new QLabel(u"項目名を設定できます。\n（番号）=〇〇〇　の右辺を\n表示したい項目名に変更\nしてください。"_s);
    explain->setObjectName(u"lblExplain"_s);
    m_text = new QPlainTextEdit;
    m_text->setObjectName(u"txtItemName"_s);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Only the decoded text of the read result is shown; its other fields are not used.
    m_text->setPlainText(readTextFile(m_path).text);

    auto *ok = new QPushButton(u"OK(&O)"_s);
    ok->setObjectName(u"btnOK"_s);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"ｷｬﾝｾﾙ(&C)"_s);
    cancel->setObjectName(u"btnCancel"_s);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *side = new QVBoxLayout;
    side->addWidget(explain);
    side->addStretch();
    side->addWidget(ok);
    side->addWidget(cancel);
    auto *l = new QHBoxLayout(this);
    l->addWidget(m_text, 1);
    l->addLayout(side);
    resize(460, 520);
}

void TfrmItemNameRevision::accept()
{
    QString text = m_text->toPlainText();
    // Two passes: the first folds every CRLF to LF, so the second can turn each line break into
    // CRLF; without the first, "\r\n" would become "\r\r\n".
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\n', u"\r\n"_s);
    QString error;
    // On a failed write the error goes to the prompts (when given) and the return skips
    // QDialog::accept, so the edited text stays in the box for another try.
    if (!writeFileAtomic(m_path, encodeText(text, TextEncoding::Utf16LE), &error)) {
        if (m_prompts)
            m_prompts->error(u"項目名を保存できませんでした。\r\n"_s + error);
        return;
    }
    QDialog::accept();
}

} // namespace korvel
