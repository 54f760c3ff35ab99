/*
 * Builds and runs the entry settings dialog. The constructor lays out three tabs of controls, then
 * `load` fills them from the data folder's entry defaults and from the program ini's
 * external-program paths. `entryDefaults` and `outSoft` read the controls back into the two
 * settings structs, and `BtnOKClick` writes both files, accepting only when both writes succeed.
 * The carry-over check list and `load` share the `m_forcing` flag, so check states set from code
 * do not re-enter the handler that keeps forced lines checked. The `FolderSession` constructor
 * only forwards that session's folder, names, title keys, rows and prompts.
 */
#include "TfrmEntrySet.h"
#include "OkCancelRow.h"

#include "EntrySetLogic.h"
#include "ExternalEditor.h"
#include "FolderSession.h"
#include "ItemNames.h"
#include "Prompts.h"
#include "SaveFailure.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace korvel {

namespace {

// Makes a label that shows its text literally, so an item name containing markup is not rendered
// as rich text. The object name is set only when one is given.
QLabel *plainLabel(const QString &text, QWidget *parent, const char *name = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // item names are the user's text
    if (name) l->setObjectName(QLatin1String(name));
    return l;
}

QCheckBox *checkBox(const QString &text, const char *name, QWidget *parent)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Makes an editable drop-down whose typed text never becomes a new list item (NoInsert). It is
// wide enough for at least 8 characters.
QComboBox *comboBox(const QStringList &items, const char *name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setMinimumContentsLength(8);
    return c;
}

// Selects the item that matches exactly when there is one, then sets the edit text in every case.
// A stored value missing from the list, e.g. "12" when the items are "8" and "10", still shows as
// typed text; the current index is left unchanged.
void setComboText(QComboBox *c, const QString &text)
{
    const int i = c->findText(text, Qt::MatchExactly);
    if (i >= 0) c->setCurrentIndex(i);
    c->setEditText(text);
}

} // namespace

// `build` must run before `load`, which writes into the controls `build` creates. `m_titleKeys` is
// set in the initializer list because `load` reads it.
TfrmEntrySet::TfrmEntrySet(const QString &dataDir, const QString &programIni, const ItemNames &names,
                           const TitleKeyShown &titleKeys, const Rows &rows, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_dataDir(dataDir), m_programIni(programIni), m_titleKeys(titleKeys), m_prompts(prompts)
{
    build(names, rows);
    load();
}

TfrmEntrySet::TfrmEntrySet(FolderSession &session, QWidget *parent)
    : TfrmEntrySet(session.dataDir(), session.programIni(), session.names(), session.titleKeys(), session.rows(),
                   session.prompts(), parent)
{
}

void TfrmEntrySet::build(const ItemNames &names, const Rows &rows)
{
    setObjectName(QStringLiteral("frmEntrySet"));
    setWindowTitle(QStringLiteral("登録画面設定"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(tabs, 1);

    // ---- タイトル登録
    auto *title = new QWidget(tabs);
    title->setObjectName(QStringLiteral("TabSheetTitle"));
    auto *titleLayout = new QHBoxLayout(title);
    auto *carry = new QGroupBox(QStringLiteral("新巻登録への引継"), title);
    auto *carryLayout = new QVBoxLayout(carry);
    m_volumeList = new QListWidget(carry);
    m_volumeList->setObjectName(QStringLiteral("ClbNewVolume"));
    for (const QString &caption : carryOverCaptions(names)) {
        auto *line = new QListWidgetItem(caption, m_volumeList);
        line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        line->setCheckState(Qt::Unchecked);
    }
    carryLayout->addWidget(m_volumeList);
    titleLayout->addWidget(carry, 2);

    auto *titleRight = new QVBoxLayout;
    m_itemRevision = checkBox(QStringLiteral("グループ化された項目を修正した場合、一括修正を行う"), "ChkbTitleItemRevision", title);
    m_ime = checkBox(QStringLiteral("日本語IME、変換モード自動切り替え"), "ChkbTitleIME", title);
    m_kana = checkBox(QStringLiteral("自動入力（カナ）"), "ChkbTitleKana", title);
    // The caption names the two items the option fills in, taken from the folder's item names for
    // Kind and Size.
    m_kind = checkBox(QStringLiteral("自動入力（") + names.itemName(Kind) + QLatin1Char('/') + names.itemName(Size)
                          + QStringLiteral("）"),
                      "chkbTitleKind", title);
    m_ref = checkBox(QStringLiteral("参照の絞込み表示"), "ChkbTitleRef", title);
    m_sorted = new QRadioButton(QStringLiteral("参照をソートして表示"), title);
    m_sorted->setObjectName(QStringLiteral("RdobTitle01"));
    m_inserted = new QRadioButton(QStringLiteral("参照を入力順に表示"), title);
    m_inserted->setObjectName(QStringLiteral("RdobTitle02"));
    for (QWidget *w : std::initializer_list<QWidget *>{m_itemRevision, m_ime, m_kana, m_kind, m_ref})
        titleRight->addWidget(w);
    auto *order = new QGroupBox(title);
    auto *orderLayout = new QVBoxLayout(order);
    orderLayout->addWidget(m_sorted);
    orderLayout->addWidget(m_inserted);
    titleRight->addWidget(order);
    titleRight->addStretch(1);
    titleLayout->addLayout(titleRight, 3);
    tabs->addTab(title, QStringLiteral("タイトル登録"));

    // ---- 詳細登録
    auto *details = new QWidget(tabs);
    details->setObjectName(QStringLiteral("TabSheetDetails"));
    auto *detailsLayout = new QVBoxLayout(details);
    m_details01 = checkBox(QStringLiteral("1クリック入力（日付・金額）"), "chkbDetails01", details);
    m_details02 = checkBox(QStringLiteral("画像表示"), "chkbDetails02", details);
    m_details03 = checkBox(entryItemCaption(names, DetailsNote1) + QStringLiteral("のリストを自分で決める"), "chkbDetails03", details);
    detailsLayout->addWidget(m_details01);
    detailsLayout->addWidget(m_details02);
    detailsLayout->addWidget(m_details03);
    // Indented 24 px so it sits under the three check boxes above it. It tells the user that
    // changes to them take effect after the entry window is closed once.
    auto *note = plainLabel(QStringLiteral("変更後、登録画面を一度終了してください"), details, "lblDetailsNote");
    note->setContentsMargins(24, 0, 0, 0);
    detailsLayout->addWidget(note);
    auto *defaults = new QFormLayout;
    // The built-in purchase choices plus the Purachase values already present in `rows`, so a
    // value in use can be picked as the default.
    m_purachase = comboBox(choicesWithCollectionValues(purachaseChoices(), rows, Purachase), "cmbDetails01", details);
    auto *purachaseRow = new QHBoxLayout;
    purachaseRow->addWidget(m_purachase);
    purachaseRow->addStretch(1);
    defaults->addRow(plainLabel(names.itemName(Purachase) + QStringLiteral("初期値"), details, "lblPurachase"),
                     purachaseRow);
    m_tax = comboBox(taxChoices(), "cmbDetails02", details);
    // The tax default can be typed, but no longer than kTaxMaxLength characters.
    m_tax->lineEdit()->setMaxLength(kTaxMaxLength);
    auto *taxRow = new QHBoxLayout;
    taxRow->addWidget(m_tax);
    taxRow->addWidget(plainLabel(QStringLiteral("％"), details, "lblTaxUnit"));
    taxRow->addStretch(1);
    defaults->addRow(plainLabel(names.itemName(Tax1) + QStringLiteral("初期値"), details, "lblTax"), taxRow);
    detailsLayout->addSpacing(8);
    detailsLayout->addLayout(defaults);
    detailsLayout->addStretch(1);
    tabs->addTab(details, QStringLiteral("詳細登録"));

    // ---- その他
    auto *other = new QWidget(tabs);
    other->setObjectName(QStringLiteral("TabSheetOther"));
    auto *otherLayout = new QVBoxLayout(other);
    // Computed once and given to both read drop-downs, so the default and the read-out value offer
    // the same list.
    const QStringList reads = choicesWithCollectionValues(readChoices(), rows, Read);
    auto *readRow = new QHBoxLayout;
    m_read = comboBox(reads, "cmbOther01", other);
    readRow->addWidget(plainLabel(names.itemName(Read) + QStringLiteral("初期値"), other, "lblRead01"));
    readRow->addWidget(m_read);
    readRow->addStretch(1);
    otherLayout->addLayout(readRow);
    m_other01 = checkBox(names.itemName(ReadEndY) + QStringLiteral("が入力されたら"), "chkOther01", other);
    otherLayout->addWidget(m_other01);
    auto *readOutRow = new QHBoxLayout;
    readOutRow->setContentsMargins(24, 0, 0, 0);
    m_readOut = comboBox(reads, "cmbOther02", other);
    readOutRow->addWidget(plainLabel(names.itemName(Read), other, "lblRead02"));
    readOutRow->addWidget(plainLabel(QStringLiteral("に"), other));
    readOutRow->addWidget(m_readOut);
    readOutRow->addWidget(plainLabel(QStringLiteral("を入力"), other));
    readOutRow->addStretch(1);
    otherLayout->addLayout(readOutRow);
    m_other02 = checkBox(QStringLiteral("1クリック入力（日付）"), "chkOther02", other);
    m_other03 = checkBox(entryItemCaption(names, Date4Y) + QStringLiteral("に今日の日付を初期入力"), "chkOther03", other);
    otherLayout->addWidget(m_other02);
    otherLayout->addWidget(m_other03);
    otherLayout->addSpacing(8);
#ifdef Q_OS_WIN
    const QString editNote = QStringLiteral("うまく動かない場合は「NOTEPAD.EXE」と入力してください");
#else
    const QString editNote = QStringLiteral("空欄の場合は環境変数 VISUAL、EDITOR、デスクトップのテキストエディタの順に使います");
#endif
    // `pathGroup` stores the created line edit through the last argument, so `m_edit` exists from
    // here on; the placeholder below relies on that.
    otherLayout->addWidget(pathGroup(QStringLiteral("外部エディタのパスを設定"), editNote, "txtEditPash",
                                     "BtnReference01", &m_edit));
#ifndef Q_OS_WIN
    m_edit->setPlaceholderText(QStringLiteral("（VISUAL・EDITOR・デスクトップのエディタ）"));
#endif
    otherLayout->addWidget(pathGroup(QStringLiteral("画像表示アプリケーション設定"),
                                     QStringLiteral("うまく動かない場合は空欄にしてください"), "txtImageSoft",
                                     "btnReference02", &m_imageSoft));
    otherLayout->addWidget(pathGroup(QStringLiteral("開くボタンで使うアプリケーション設定"),
                                     QStringLiteral("うまく動かない場合は空欄にしてください"), "txtOpenPash",
                                     "BtnReference03", &m_openApp));
    otherLayout->addStretch(1);
    tabs->addTab(other, QStringLiteral("その他"));

    // A settings dialog: Enter accepts it.
    const OkCancelRow buttons = addOkCancelRow(this, layout, "BtnOK", "BtnCancel");
    buttons.ok->setDefault(true);
    // OK runs `BtnOKClick`, which calls `accept` itself only after both files were written.
    connect(buttons.ok, &QPushButton::clicked, this, &TfrmEntrySet::BtnOKClick);

    // The read-out value can be edited only while its check box is on.
    connect(m_other01, &QCheckBox::toggled, m_readOut, &QWidget::setEnabled);
    // The lines of shown title key items cannot be unchecked: a new volume
    // of the same title always keeps them.
    connect(m_volumeList, &QListWidget::itemChanged, this, [this](QListWidgetItem *) {
        // `setCheckState` below emits itemChanged again. The flag stops that nested call, and
        // `load` sets it so its own check changes do nothing here.
        if (m_forcing) return;
        m_forcing = true;
        // Any change re-checks every forced line, so unchecking one is undone at once. Lines that
        // are not forced keep whatever the user set.
        const auto forced = forcedCarryOverLines(m_titleKeys);
        for (int k = 0; k < kVolumeClearKeys; ++k)
            if (forced[size_t(k)]) m_volumeList->item(k)->setCheckState(Qt::Checked);
        m_forcing = false;
    });
    resize(640, 520);
}

// Builds a caption box with a path edit, a browse button and a note. The button is not
// auto-default, so Enter in an edit still reaches OK. The lambda captures the new edit by value
// and sends the chosen file to it.
QWidget *TfrmEntrySet::pathGroup(const QString &caption, const QString &note, const char *editName,
                                 const char *buttonName, QLineEdit **edit)
{
    auto *group = new QGroupBox(caption, this);
    auto *grid = new QVBoxLayout(group);
    auto *row = new QHBoxLayout;
    *edit = new QLineEdit(group);
    (*edit)->setObjectName(QLatin1String(editName));
    auto *button = new QPushButton(QStringLiteral("参照"), group);
    button->setObjectName(QLatin1String(buttonName));
    button->setAutoDefault(false);
    row->addWidget(*edit, 1);
    row->addWidget(button);
    grid->addLayout(row);
    grid->addWidget(plainLabel(note, group));
    QLineEdit *target = *edit;
    connect(button, &QPushButton::clicked, this, [this, target] { chooseProgram(target); });
    return group;
}

// Lets the user pick an existing file for `edit`. The dialog opens in the folder of the current
// text only when that text is an absolute path. Cancel or an empty selection leaves the text
// unchanged.
void TfrmEntrySet::chooseProgram(QLineEdit *edit)
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#ifdef Q_OS_WIN
    dialog.setNameFilter(QStringLiteral("実行ファイル　（*.exe） (*.exe)"));
#else
    // Programs here carry no suffix: offer every executable file under the
    // same caption.
    dialog.setNameFilter(QStringLiteral("実行ファイル　（*.exe） (*)"));
    // AllDirs keeps every folder visible for navigation, while Files with Executable lists only
    // executable files.
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
#endif
    const QFileInfo current(edit->text());
    if (current.isAbsolute()) dialog.setDirectory(current.absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString chosen = dialog.selectedFiles().constFirst();
    // A chosen directory is ignored; a file is written with the platform's separators.
    if (QFileInfo(chosen).isFile()) edit->setText(QDir::toNativeSeparators(chosen));
}

void TfrmEntrySet::load()
{
    const EntryDefaults e = readEntryDefaults(m_dataDir);
    // withForcedCarryOver has already merged the forced lines into the stored states, so the
    // handler is silenced while all lines are set.
    m_forcing = true;
    const auto checked = withForcedCarryOver(e.volumeClear, m_titleKeys);
    for (int k = 0; k < kVolumeClearKeys; ++k)
        m_volumeList->item(k)->setCheckState(checked[size_t(k)] ? Qt::Checked : Qt::Unchecked);
    m_forcing = false;

    m_itemRevision->setChecked(e.itemRevision);
    m_ime->setChecked(e.iMEOutSet);
    m_kana->setChecked(e.kanaOutSet);
    m_kind->setChecked(e.kindOutSet);
    m_ref->setChecked(e.referenceIn);
    (e.referenceSort ? m_sorted : m_inserted)->setChecked(true);
    m_details01->setChecked(e.detailsOutSet);
    m_details02->setChecked(e.imageView);
    m_details03->setChecked(e.selfMenu);
    setComboText(m_purachase, e.purachaseSet);
    setComboText(m_tax, e.taxSet);
    setComboText(m_read, e.readSet);
    m_other01->setChecked(e.readOutSet);
    setComboText(m_readOut, e.readOutSetTxt);
    // Set explicitly because setChecked emits toggled only on a change: with a stored false the
    // box stays unchecked, no signal fires, and the drop-down would otherwise stay enabled.
    m_readOut->setEnabled(e.readOutSet);
    m_other02->setChecked(e.otherOutSet);
    m_other03->setChecked(e.dateOutSet);

    const OutSoft o = readOutSoft(m_programIni);
    // The old default names no program here: shown as "not chosen".
    m_edit->setText(externalEditorChosen(o.edit) ? o.edit : QString());
    m_imageSoft->setText(o.imageSoft);
    m_openApp->setText(o.openApp);
}

// Reads the controls as they stand. Drop-down values are their current text, so typed text outside
// the list is returned as typed. The read-out text is returned even while its drop-down is
// disabled.
EntryDefaults TfrmEntrySet::entryDefaults() const
{
    EntryDefaults e;
    for (int k = 0; k < kVolumeClearKeys; ++k)
        e.volumeClear[size_t(k)] = m_volumeList->item(k)->checkState() == Qt::Checked;
    e.itemRevision = m_itemRevision->isChecked();
    e.iMEOutSet = m_ime->isChecked();
    e.kanaOutSet = m_kana->isChecked();
    e.kindOutSet = m_kind->isChecked();
    e.referenceIn = m_ref->isChecked();
    e.referenceSort = m_sorted->isChecked();
    e.detailsOutSet = m_details01->isChecked();
    e.imageView = m_details02->isChecked();
    e.selfMenu = m_details03->isChecked();
    e.purachaseSet = m_purachase->currentText();
    e.taxSet = m_tax->currentText();
    e.readSet = m_read->currentText();
    e.readOutSet = m_other01->isChecked();
    e.readOutSetTxt = m_readOut->currentText();
    e.otherOutSet = m_other02->isChecked();
    e.dateOutSet = m_other03->isChecked();
    return e;
}

OutSoft TfrmEntrySet::outSoft() const
{
    OutSoft o;
    o.edit = m_edit->text();
    o.imageSoft = m_imageSoft->text();
    o.openApp = m_openApp->text();
    return o;
}

void TfrmEntrySet::BtnOKClick()
{
    // A file that could not be written is named and the dialog stays, so
    // nothing chosen is lost without the user knowing.
    if (!reportSave(m_prompts, dataFile(m_dataDir, QLatin1String(kSettingIni)),
                    writeEntryDefaults(m_dataDir, entryDefaults())))
        return;
    // Reached only after the entry defaults were written. If this write fails, those defaults stay
    // written and the dialog stays open.
    if (!reportSave(m_prompts, m_programIni, writeOutSoft(m_programIni, outSoft()))) return;
    accept();
}

} // namespace korvel
