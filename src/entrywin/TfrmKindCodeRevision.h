#pragma once
// The classification-code tables dialog: writes Code0.ini - Code2.ini from
// the built-in names when Code0.ini is missing, shows the three files' text
// in the memos txtKind1..3 for free editing, and on OK writes each memo back
// (UTF-16LE with BOM). Cancel writes nothing.
#include <QDialog>

class QPlainTextEdit;

namespace korvel {

class ItemNames;
class Prompts;

class TfrmKindCodeRevision : public QDialog {
    Q_OBJECT
public:
    TfrmKindCodeRevision(const QString &dataDir, const ItemNames &names, Prompts &prompts,
                         QWidget *parent = nullptr);

public slots:
    void BtnOKClick();

private:
    QString m_dataDir;
    Prompts &m_prompts;
    QPlainTextEdit *m_memos[3] = {};
    bool m_unreadable[3] = {};
};

} // namespace korvel
