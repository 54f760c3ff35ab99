#pragma once
// "メイン表示設定": which pages and areas the main window shows, the price
// summed in totals and the tax rounding. OK writes the program settings.
#include "Prompts.h"
#include "ItemNames.h"
#include "Settings.h"
#include <QDialog>

class QCheckBox;
class QRadioButton;

namespace korvel {

struct IndicationState {
    PageIndication pages;
    bool preview = true;        // the detail preview is shown
    AmountSettings amounts;
};

class TfrmIndicationSet : public QDialog {
    Q_OBJECT
public:
    TfrmIndicationSet(const QString &programIni, const IndicationState &current, const ItemNames &names,
                      QWidget *parent = nullptr);

    // What the dialog shows (after OK: what was written).
    IndicationState state() const;
    void setPrompts(Prompts *prompts) { m_prompts = prompts; }
    void accept() override;

private:
    QString m_programIni;
    IndicationState m_current;
    Prompts *m_prompts = nullptr;
    QCheckBox *m_dataDir, *m_details, *m_find, *m_allSave, *m_preview, *m_purchase;
    QRadioButton *m_sum22, *m_sum24, *m_round, *m_truncate, *m_roundUp;
};

} // namespace korvel
