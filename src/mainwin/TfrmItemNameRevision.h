#pragma once
// "項目名設定": the whole text of ItemName.ini in an editable box. OK writes
// it back (UTF-16LE with BOM); the caller then re-reads the names and
// rebuilds its labels and columns.
#include "ItemNames.h"
#include "Prompts.h"
#include <QDialog>

class QPlainTextEdit;

namespace korvel {

class TfrmItemNameRevision : public QDialog {
    Q_OBJECT
public:
    // Writes <dataDir>/ItemName.ini from `inUse` when the file is missing,
    // so the dialog always shows every name. Call before opening.
    static bool ensureItemNameFile(const QString &dataDir, const ItemNames &inUse, QString *error = nullptr);

    // `prompts` tells a failed write (the dialog then stays open).
    TfrmItemNameRevision(const QString &dataDir, Prompts *prompts = nullptr, QWidget *parent = nullptr);

    QPlainTextEdit *textBox() const { return m_text; }
    void accept() override;

private:
    QString m_path;
    Prompts *m_prompts;
    QPlainTextEdit *m_text = nullptr;
};

} // namespace korvel
