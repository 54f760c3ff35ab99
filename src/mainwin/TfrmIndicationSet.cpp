/*
 * Shows and edits which main pages and the preview are shown, which price is summed and how tax is
 * rounded. The constructor builds the tabs and groups, fixes the Tab order and loads the given
 * state; state() lays the widget values over a copy of that state. accept() writes the page and
 * amount settings to the program settings file and closes only when both writes succeed. The
 * preview flag is returned by state() but is not written here.
 */
#include "DialogButtons.h"
#include "TfrmIndicationSet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

QCheckBox *check(const QString &name, const QString &caption)
{
    auto *c = new QCheckBox(caption);
    c->setObjectName(name);
    return c;
}

QRadioButton *radio(const QString &name, const QString &caption)
{
    auto *r = new QRadioButton(caption);
    r->setObjectName(name);
    return r;
}

// Stacks the widgets top to bottom with a stretch under them, so they sit at the top of the page.
QWidget *tabPage(const QString &name, std::initializer_list<QWidget *> widgets)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *l = new QVBoxLayout(page);
    for (QWidget *w : widgets)
        l->addWidget(w);
    l->addStretch();
    return page;
}

} // namespace

TfrmIndicationSet::TfrmIndicationSet(const QString &programIni, const IndicationState &current,
                                     const ItemNames &names, QWidget *parent)
    : QDialog(parent), m_programIni(programIni), m_current(current)
{
    setObjectName(u"frmIndicationSet"_s);
    setWindowTitle(u"メイン表示設定"_s);

    m_dataDir = check(u"CheckDataDir"_s, u"このタブを表示する"_s);
    m_details = check(u"CheckDetails"_s, u"詳細一覧を表示する"_s);
    m_find = check(u"CheckFind"_s, u"このタブを表示する"_s);
    m_allSave = check(u"CheckAllSave"_s, u"このタブを表示する"_s);
    m_preview = check(u"CheckDetailsPreview"_s, u"プレビューを表示する"_s);

    auto *tabs = new QTabWidget;
    tabs->setObjectName(u"PageControl"_s);
    tabs->addTab(tabPage(u"TabDataDir"_s, {m_dataDir}), u"ﾃﾞｰﾀﾌｫﾙﾀﾞ"_s);
    auto *fixed = new QLabel(u"このタブの表示は必須です。変更できません。"_s);
    // The category page has no visibility box of its own, only the fixed note and the details list
    // switch.
    tabs->addTab(tabPage(u"TabKategorie"_s, {fixed, m_details}), u"ｶﾃｺﾞﾘｰ"_s);
    tabs->addTab(tabPage(u"TabFind"_s, {m_find}), u"検索"_s);
    tabs->addTab(tabPage(u"TabAllSave"_s, {m_allSave}), u"一括登録"_s);
    // Opens on the category page, index 1.
    tabs->setCurrentIndex(1);

    auto *top = new QHBoxLayout;
    top->addWidget(tabs, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(m_preview);
    side->addStretch();
    top->addLayout(side);

    m_sum22 = radio(u"rdoSumMoney22"_s, names.itemName(Price));
    m_sum24 = radio(u"rdoSumMoney24"_s, names.itemName(PurchasePrice));
    m_purchase = check(u"chkPurchase"_s, u"購入以外も合計"_s);
    // The group makes the two price choices exclusive; it is owned by the dialog.
    auto *sumGroup = new QButtonGroup(this);
    sumGroup->addButton(m_sum22);
    sumGroup->addButton(m_sum24);
    auto *sumBox = new QGroupBox(u"合計金額計算"_s);
    auto *sl = new QHBoxLayout(sumBox);
    sl->addWidget(m_sum22);
    sl->addWidget(m_sum24);
    sl->addWidget(m_purchase);
    sl->addStretch();

    m_round = radio(u"rdoTaxReckon45"_s, u"四捨五入"_s);
    m_truncate = radio(u"rdoTaxReckonDown"_s, u"切捨て"_s);
    m_roundUp = radio(u"rdoTaxReckonUp"_s, u"切上げ"_s);
    auto *taxGroup = new QButtonGroup(this);
    for (QRadioButton *r : {m_round, m_truncate, m_roundUp})
        taxGroup->addButton(r);
    auto *taxBox = new QGroupBox(names.itemName(Tax1) + u"計算"_s);
    auto *tl = new QHBoxLayout(taxBox);
    tl->addWidget(m_round);
    tl->addWidget(m_truncate);
    tl->addWidget(m_roundUp);
    tl->addStretch();

    QDialogButtonBox *buttons = okCancelButtons(this);

    auto *l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(sumBox);
    l->addWidget(taxBox);
    l->addWidget(buttons);
    // The check boxes are made before the pages that hold them: Tab goes
    // in reading order, the page tabs first.
    const QList<QWidget *> order{tabs,    m_dataDir,  m_details, m_find,     m_allSave, m_preview,
                                 m_sum22, m_sum24,    m_purchase, m_round,   m_truncate, m_roundUp};
    // setTabOrder is called for each neighbouring pair, so the 12 widgets give 11 links.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // Loading.
    m_dataDir->setChecked(current.pages.dataDir);
    m_details->setChecked(current.pages.details);
    m_find->setChecked(current.pages.find);
    m_allSave->setChecked(current.pages.allSave);
    m_preview->setChecked(current.preview);
    (current.amounts.sumMoney == Price ? m_sum22 : m_sum24)->setChecked(true);
    m_purchase->setChecked(current.amounts.purchase);
    // "4-5" selects rounding, "-" truncating and "1-9" rounding up; any other stored value falls
    // back to rounding.
    const QString &t = current.amounts.taxReckon;
    (t == "4-5"_L1 ? m_round : t == "-"_L1 ? m_truncate : t == "1-9"_L1 ? m_roundUp : m_round)->setChecked(true);
}

IndicationState TfrmIndicationSet::state() const
{
    // Starts from the given state, so fields without a widget here pass through unchanged.
    IndicationState s = m_current;
    s.pages.dataDir = m_dataDir->isChecked();
    s.pages.details = m_details->isChecked();
    s.pages.find = m_find->isChecked();
    s.pages.allSave = m_allSave->isChecked();
    s.preview = m_preview->isChecked();
    // Unless the first price button is checked, PurchasePrice is saved.
    s.amounts.sumMoney = m_sum22->isChecked() ? Price : PurchasePrice;
    s.amounts.purchase = m_purchase->isChecked();
    // Reverses the constructor's mapping, so an unknown stored value comes back as "4-5" after OK.
    s.amounts.taxReckon = m_truncate->isChecked() ? u"-"_s : m_roundUp->isChecked() ? u"1-9"_s : u"4-5"_s;
    return s;
}

void TfrmIndicationSet::accept()
{
    const IndicationState s = state();
    // The amount settings are written only after the pages were written; a failed page write skips
    // them.
    if (!writePageIndication(m_programIni, s.pages) || !writeAmountSettings(m_programIni, s.amounts)) {
        // Without prompts, a failed write is silent, and the dialog still stays open.
        if (m_prompts)
            m_prompts->error(u"メイン表示設定を保存できませんでした。"_s);
        return;
    }
    // Only a successful write replaces the kept state.
    m_current = s;
    QDialog::accept();
}

} // namespace korvel
