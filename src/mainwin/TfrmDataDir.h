#pragma once
// The dialog that registers a data folder.
#include <QDialog>

class QLineEdit;

namespace korvel {

class Prompts;

class TfrmDataDir : public QDialog {
    Q_OBJECT
public:
    TfrmDataDir(const QString &homeDir, Prompts &prompts, QWidget *parent = nullptr);

    // "追加(&S)": registers and closes, or keeps the dialog open after a
    // message.
    void btnAddClick();
    void btnBrowseClick();

private:
    QString m_homeDir;
    Prompts &m_prompts;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_path = nullptr;
};

} // namespace korvel
