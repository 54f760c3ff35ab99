#pragma once
// The entry settings dialog ("登録画面設定"): the data folder's [Entry]
// keys in three tabs, the carry-over check list ClbNewVolume (the lines of
// shown title key items stay checked) and the program's [Out Soft] paths.
// OK writes every key and accepts; Cancel writes nothing.
#include "Settings.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace korvel {

class FolderSession;
class ItemNames;
class Prompts;

class TfrmEntrySet : public QDialog {
    Q_OBJECT
public:
    // Everything the dialog reads; `rows` add their purchase and read
    // values to the drop-downs.
    TfrmEntrySet(const QString &dataDir, const QString &programIni, const ItemNames &names,
                 const TitleKeyShown &titleKeys, const Rows &rows, Prompts &prompts, QWidget *parent = nullptr);
    // The open folder of the session.
    explicit TfrmEntrySet(FolderSession &session, QWidget *parent = nullptr);

    // The settings as the controls hold them now.
    EntryDefaults entryDefaults() const;
    OutSoft outSoft() const;

public slots:
    void BtnOKClick();

private:
    void build(const ItemNames &names, const Rows &rows);
    void load();
    QWidget *pathGroup(const QString &caption, const QString &note, const char *editName,
                       const char *buttonName, QLineEdit **edit);
    void chooseProgram(QLineEdit *edit);

    QString m_dataDir, m_programIni;
    TitleKeyShown m_titleKeys;
    Prompts &m_prompts;
    QListWidget *m_volumeList = nullptr;
    QCheckBox *m_itemRevision = nullptr, *m_ime = nullptr, *m_kana = nullptr, *m_kind = nullptr,
              *m_ref = nullptr, *m_details01 = nullptr, *m_details02 = nullptr, *m_details03 = nullptr,
              *m_other01 = nullptr, *m_other02 = nullptr, *m_other03 = nullptr;
    QRadioButton *m_sorted = nullptr, *m_inserted = nullptr;
    QComboBox *m_purachase = nullptr, *m_tax = nullptr, *m_read = nullptr, *m_readOut = nullptr;
    QLineEdit *m_edit = nullptr, *m_imageSoft = nullptr, *m_openApp = nullptr;
    bool m_forcing = false;
};

} // namespace korvel
