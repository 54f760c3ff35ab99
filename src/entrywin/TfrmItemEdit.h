#pragma once
// The list editor: a memo of lines (the DetailsNote1 menu). OK writes the
// lines to the data folder's file comDetaisNote (UTF-16LE with BOM) and
// accepts; Cancel writes nothing.
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

namespace korvel {

class Prompts;

inline constexpr const char *kDetailsNoteMenuFile = "comDetaisNote";

// The lines of comDetaisNote (empty when the file is missing).
QStringList readDetailsNoteMenu(const QString &dataDir);

class TfrmItemEdit : public QDialog {
    Q_OBJECT
public:
    TfrmItemEdit(const QString &caption, const QStringList &lines, const QString &dataDir, Prompts &prompts,
                 QWidget *parent = nullptr);
    QStringList lines() const;

public slots:
    void btnOKClick();

private:
    QString m_dataDir;
    Prompts &m_prompts;
    QPlainTextEdit *m_edit = nullptr;
};

} // namespace korvel
