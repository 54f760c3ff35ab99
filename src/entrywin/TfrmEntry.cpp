/*
 * Builds and runs the record-entry window: three scrolling tabs of fields keyed by item number, a
 * volume list, a lookup panel and a button bar. Each field control is registered in m_controls
 * under its item, while the EntrySession m_entry holds the record logic: it reads the form through
 * readControls, writes values back through showForm, and signals row, volume and default changes
 * that the window turns into captions, lists, headings and thumbnails. Buttons and the key, focus,
 * mouse and input-method filters add input aids on top. A lookup runs on a TDLISBNEntry thread
 * whose steps come back through EntryLookupTarget while the form is disabled. FormShow must run
 * before the window is used: it applies names and colours, places the window, reloads defaults,
 * fills the drop-downs and opens the row.
 */
#include "TfrmEntry.h"
#include "TfrmScan.h"
#include "CoverFetcher.h"
#include "CoverSource.h"
#include "CoverView.h"
#include "EntrySetLogic.h"
#include "DownloadOperation.h"
#include "ErrorBeep.h"
#include "ExternalEditor.h"
#include "ItemNames.h"
#include "BulkLookup.h"
#include "LookupRun.h"
#include "ProxyCredentials.h"
#include "StopFlag.h"
#include "TfrmDownloadShow.h"
#include "TfrmISBNSearchSet.h"
#include "TfrmItemEdit.h"
#include "RowLine.h"
#include "TextFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <cerrno>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QEventLoop>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace korvel {

namespace {

// The heading above the fields of a tab: the title, volume and author.
QLabel *headingPanel(const QString &name)
{
    // Plain text, so a title holding markup characters shows as typed instead of being rendered;
    // the minimum height keeps an empty heading visible between rows.
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumHeight(24);
    // A long title is cut at the window's edge rather than widening it.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// The fields of a tab scroll inside it, so the window keeps its size and
// its buttons on a small screen. Its preferred size is the whole form.
class FormScrollArea : public QScrollArea {
public:
    // The form becomes the scrolled widget, and widgetResizable lets it stretch to the viewport's
    // width so its grid columns grow with the window.
    explicit FormScrollArea(QWidget *form)
    {
        setWidget(form);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        // The tab's own background shows through.
        viewport()->setAutoFillBackground(false);
        form->setAutoFillBackground(false);
    }
    // Reports the form's full size plus one vertical scroll bar's width, so a window sized to this
    // hint shows the whole form without the bar covering its right edge; a 600 by 500 form with a
    // 16-pixel bar hints 616 by 500.
    QSize sizeHint() const override
    {
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        return widget()->sizeHint() + QSize(scrollBar, 0);
    }
};

} // namespace

namespace {

using namespace Qt::StringLiterals;

// The control of each item, by objectName.
const QHash<int, QString> &controlNames()
{
    // Built once on first call and then shared: it maps item numbers to the object names set on
    // the controls; buildUi applies these names after all three tabs exist.
    static const QHash<int, QString> names = [] {
        QHash<int, QString> n{
            {ISBN, u"txtISBN"_s}, {Title, u"txtTitle"_s}, {TitleKana, u"txtTitleKana"_s},
            {SubTitle, u"txtSubTitle"_s}, {Volume, u"txtVolume"_s}, {Author1, u"txtAuthor1"_s},
            {Author1Kana, u"txtAuthor1Kana"_s}, {Author2, u"txtAuthor2"_s}, {Author2Kana, u"txtAuthor2Kana"_s},
            {OtherAuthor, u"txtOtherAuthor"_s}, {KindCD, u"comKindCD"_s}, {Kind, u"txtKind"_s},
            {Publication, u"txtPublication"_s}, {Labels, u"txtLabel"_s}, {Series, u"txtSeries"_s},
            {Size, u"txtSize"_s}, {Link, u"txtLink"_s}, {BaseNote1, u"txtBaseNote1"_s},
            {BaseNote2, u"txtBaseNote2"_s}, {Purachase, u"comPurachase"_s}, {Price, u"txtPrice"_s},
            {Tax1, u"ComTax1"_s}, {PurchasePrice, u"txtPurchasePrice"_s}, {Tax2, u"ComTax2"_s},
            {Edition, u"txtEdition"_s}, {Page, u"txtPage"_s}, {Memo, u"Memo"_s},
            {FrontCover, u"txtFrontCover"_s}, {DetailsNote1, u"comDetailsNote1"_s},
            {DetailsNote2, u"txtDetailsNote2"_s}, {Cavinet, u"txtCavinet"_s},
            {LendCavinet, u"txtLendCavinet"_s}, {Read, u"comRead"_s}, {OtherNote1, u"txtOtherNote1"_s},
            {OtherNote2, u"txtOtherNote2"_s}, {OtherNote3, u"txtOtherNote3"_s}};
        // Each date is three consecutive items (year, month, day), so one pattern gives three
        // names: FirstY yields txtFirstYear, txtFirstMonth and txtFirstDay, while Date1Y yields
        // txtDate1Y, txtDate1M and txtDate1D.
        const std::pair<int, QString> dates[] = {
            {FirstY, u"txtFirst%1"_s},     {EditionY, u"txtEdition%1"_s},   {ScheduleY, u"txtSchedule%1"_s},
            {LendY, u"txtLend%1"_s},       {ReadStartY, u"txtReadStart%1"_s}, {ReadEndY, u"txtReadEnd%1"_s},
            {Date1Y, u"txtDate1%1"_s},     {Date2Y, u"txtDate2%1"_s},       {Date3Y, u"txtDate3%1"_s},
            {Date4Y, u"txtDate4%1"_s}};
        for (const auto &[y, pattern] : dates) {
            // The first three dates spell their parts out, the others abbreviate.
            const bool longNames = y == FirstY || y == EditionY || y == ScheduleY;
            n.insert(y, pattern.arg(longNames ? u"Year"_s : u"Y"_s));
            n.insert(y + 1, pattern.arg(longNames ? u"Month"_s : u"M"_s));
            n.insert(y + 2, pattern.arg(longNames ? u"Day"_s : u"D"_s));
        }
        return n;
    }();
    return names;
}

// True for any year, month or day box of the ten dates.
bool isDatePart(int item) { return isDateYearItem(item) || isDateMonthItem(item) || isDateDayItem(item); }

// Boxes whose keys are filtered to digits.
bool isNumberBox(int item)
{
    // Year boxes are left out because they also accept the letters H and S (see eventFilter);
    // month and day boxes take digits only.
    return item == Price || item == Page || item == PurchasePrice || item == Tax1 || item == Tax2 ||
           isDateMonthItem(item) || isDateDayItem(item);
}

// Splits a colour stored with red in the low byte and blue in the high byte: 0x0000FF gives pure
// red, 0xFF0000 pure blue.
QColor fromBgr(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// Today's date in a QDate format such as "yyyy" or "MM"; used to fill the three parts of a clicked
// date.
QString today(const char *format) { return QDate::currentDate().toString(QLatin1String(format)); }

// A button beside a field: as narrow as its text, reached with Tab after
// its field and pressed with Space; a click leaves the focus in the field it
// acts on.
QPushButton *makeSmall(QPushButton *b)
{
    // Tab-only focus keeps a mouse click from taking focus from the field, and autoDefault off
    // keeps the button from becoming the one Enter presses.
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoDefault(false);
    // Width is the text's advance plus 14 pixels of padding, never below 28: a 10-pixel text gives
    // 28, a 40-pixel text 54.
    b->setFixedWidth(std::max(28, b->fontMetrics().horizontalAdvance(b->text()) + 14));
    return b;
}

QPushButton *smallButton(const QString &name, const QString &text, const QString &hint)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setToolTip(hint);
    return makeSmall(b);
}

// File dialog filters: the image types the cover view shows, with an all-files fallback, and all
// files alone.
const QString kImageFilter = u"画像ファイル(*.jpeg *.jpg *.gif *.bmp *.png);;すべてのファイル　（*.*）(*)"_s;
const QString kAllFilesFilter = u"すべてのファイル　(*.*)(*)"_s;

} // namespace

// m_windowPrompts wraps the given prompts for this window and is then used by m_prompts and
// m_entry, so it must come before them in the class's member order; members initialise in
// declaration order, not in this list's order.
TfrmEntry::TfrmEntry(FolderSession &session, Prompts *prompts, EntryHooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session), m_windowPrompts(this, prompts), m_prompts(m_windowPrompts),
      m_hooks(std::move(hooks)), m_entry(session.collection(), m_windowPrompts, session.names(), session.titleKeys())
{
    setObjectName(u"frmEntry"_s);
    setWindowTitle(u"登録画面"_s);
    // Closing hides the window rather than deleting it, so the object outlives close().
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The UI must exist before connectSession, whose handlers write into labels, lists and the
    // cover view.
    buildUi();
    connectSession();
}

TfrmEntry::~TfrmEntry()
{
    // The lookup thread writes into this window: it must end first.
    waitForLookup();
}

// Null for an item without a control; the builders create none for Count or UKNO.
QWidget *TfrmEntry::control(int item) const { return m_controls.value(item); }

// The window shows what the session holds and tells the main window what
// the session changed.
void TfrmEntry::connectSession()
{
    // The session pulls the form and the window's visibility through these callbacks instead of
    // holding widget pointers; the two hooks are passed on as given, possibly empty.
    m_entry.setFormReader([this] { return readControls(); });
    m_entry.setShownQuery([this] { return isVisible(); });
    m_entry.setKindDecoder(m_hooks.kindDecode);
    m_entry.setLookupPageQuery(m_hooks.lookupPageVisible);
    connect(&m_entry, &EntrySession::formChanged, this, &TfrmEntry::showForm);
    // A negative row means a new, unsaved record, which has no row to delete and gets the
    // new-entry title.
    connect(&m_entry, &EntrySession::rowChanged, this, [this](int row) {
        m_lblBNO->setText(m_entry.rowCaption());
        setWindowTitle(row < 0 ? u"新規登録"_s : u"登録画面"_s);
        m_btnDelete->setEnabled(row >= 0);
    });
    // The main window's current row follows the loaded row, then the thumbnail and both headings
    // are rebuilt from the loaded fields.
    connect(&m_entry, &EntrySession::rowLoaded, this, [this](int row) {
        m_session.setCurrentRow(row);
        refreshThumbnail();
        refreshHeading();
    });
    connect(&m_entry, &EntrySession::volumesChanged, this, &TfrmEntry::fillVolumeList);
    // Before a new volume is set up the first tab is shown and the old headings cleared;
    // afterwards the list loses its selection and, only while the window is visible, focus goes to
    // the code box.
    connect(&m_entry, &EntrySession::newVolumeStarting, this, [this] {
        m_tabs->setCurrentIndex(0);
        m_heading1->clear();
        m_heading2->clear();
    });
    connect(&m_entry, &EntrySession::newVolumeStarted, this, [this] {
        m_listVolume->clearSelection();
        refreshThumbnail();
        if (isVisible())
            control(ISBN)->setFocus();
    });
    // parts.value(i) gives an empty string for a missing part, so fewer than three parts blank the
    // remaining labels.
    connect(&m_entry, &EntrySession::kindCodeDecoded, this, [this](const QStringList &parts) {
        for (int i = 0; i < 3; ++i)
            m_cd[i]->setText(parts.value(i));
    });
    connect(&m_entry, &EntrySession::defaultsReloaded, this, &TfrmEntry::applyDefaults);
    // The session's lists and totals follow the collection's change; the
    // window keeps its own title as the volume list.
    connect(&m_entry, &EntrySession::rowSaved, this, [this](int row, bool appended) {
        // Only an appended row moves the main window's current row; an updated row leaves it as it
        // is.
        if (appended)
            m_session.setCurrentRow(row);
        m_session.showVolumes(m_entry.volumes());
        refreshHeading();
        refreshThumbnail();
    });
    // After a delete the main list is refreshed; a negative next row means no record is left to
    // show, so the window closes.
    connect(&m_entry, &EntrySession::rowDeleted, this, [this](int, int nextRow) {
        m_session.showVolumes(m_entry.volumes());
        if (nextRow < 0)
            close();
    });
}

// ---------------------------------------------------------------- building

void TfrmEntry::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    // Row numbers and the window's own commands.
    auto *top = new QHBoxLayout;
    auto *bnoCaption = new QLabel(u"BNO."_s);
    m_lblBNO = new QLabel(kNoRowCaption);
    m_lblBNO->setObjectName(u"lblBNO"_s);
    auto *knoCaption = new QLabel(u"KNO."_s);
    m_lblKNO = new QLabel(kNoRowCaption);
    m_lblKNO->setObjectName(u"lblKNO"_s);
    // Both captions show kNoRowCaption until a row is loaded; the frame sets them apart as values
    // rather than captions.
    for (QLabel *l : {m_lblBNO, m_lblKNO}) {
        l->setMinimumWidth(60);
        l->setFrameShape(QFrame::StyledPanel);
    }
    auto *btnUKNO = smallButton(u"btnUKNO"_s, u"ユーザーカテゴリーチェック"_s, u"ユーザーカテゴリーチェック"_s);
    connect(btnUKNO, &QPushButton::clicked, this, &TfrmEntry::btnUKNOClick);
    auto *btnEntrySet = smallButton(u"btnEntrySet"_s, u"設定"_s, u"登録画面設定"_s);
    // After the settings hook returns, IniLoad reloads the defaults so changed settings apply at
    // once; with no hook only the reload runs.
    connect(btnEntrySet, &QPushButton::clicked, this, [this] {
        FocusReturn back(this);
        if (m_hooks.entrySettings)
            m_hooks.entrySettings(this);
        IniLoad();
    });
    top->addWidget(bnoCaption);
    top->addWidget(m_lblBNO);
    top->addSpacing(12);
    top->addWidget(knoCaption);
    top->addWidget(m_lblKNO);
    top->addWidget(btnUKNO);
    top->addStretch(1);
    top->addWidget(btnEntrySet);
    outer->addLayout(top);

    // Volume list on the left, tabs on the right.
    auto *middle = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *volHeader = new QLabel;
    volHeader->setObjectName(u"lblBase05sub"_s);
    volHeader->setFrameShape(QFrame::StyledPanel);
    volHeader->setAlignment(Qt::AlignCenter);
    m_listVolume = new QListWidget;
    m_listVolume->setObjectName(u"ListVolume"_s);
    // Each list entry carries its row number in Qt::UserRole; a click hands it to selectVolume,
    // where the session decides whether to leave the current row.
    m_listVolume->setFixedWidth(110);
    connect(m_listVolume, &QListWidget::itemClicked, this, [this](QListWidgetItem *it) {
        selectVolume(it->data(Qt::UserRole).toInt());
    });
    left->addWidget(volHeader);
    left->addWidget(m_listVolume, 1);
    middle->addLayout(left);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(u"PageControlEntry"_s);
    // Each tab's form is wrapped in a FormScrollArea; FormShow and newVolumeStarting rely on the
    // indexes 0, 1 and 2 in this order.
    m_tabs->addTab(new FormScrollArea(buildBaseTab()), u"タイトル登録"_s);
    m_tabs->widget(0)->setObjectName(u"TabSheetBase"_s);
    m_tabs->addTab(new FormScrollArea(buildDetailsTab()), u"詳細登録"_s);
    m_tabs->widget(1)->setObjectName(u"TabSheetDetails"_s);
    m_tabs->addTab(new FormScrollArea(buildOtherTab()), u"その他"_s);
    m_tabs->widget(2)->setObjectName(u"TabSheetOther"_s);
    middle->addWidget(m_tabs, 1);
    outer->addLayout(middle, 1);

    // The lookup panel, shown while a lookup runs.
    m_searchPanel = new QFrame;
    m_searchPanel->setObjectName(u"pnlISBNSearchMessage"_s);
    auto *sp = new QVBoxLayout(m_searchPanel);
    m_dllMessage = new QLabel;
    m_dllMessage->setObjectName(u"pnlMessageDLL"_s);
    // Ignored width so a long plug-in message cannot widen the window.
    m_dllMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sp->addWidget(m_dllMessage);
    auto *progressRow = new QHBoxLayout;
    m_lookupBar = new QProgressBar;
    m_lookupBar->setObjectName(u"ProgressBarEntry"_s);
    m_lookupBar->setRange(0, 100);
    m_lookupBar->setTextVisible(false);
    // The counter is drawn centred over the bar.
    auto *barLayout = new QHBoxLayout(m_lookupBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    m_lookupCount = new QLabel;
    m_lookupCount->setObjectName(u"lblCountEntry"_s);
    m_lookupCount->setAlignment(Qt::AlignCenter);
    barLayout->addWidget(m_lookupCount);
    progressRow->addWidget(m_lookupBar, 1);
    auto *stop = new QPushButton(u"検索中止"_s);
    stop->setObjectName(u"btnEntryStop"_s);
    stop->setToolTip(u"検索中止"_s);
    // Stopping only raises the shared stop flag; the panel stays up until the lookup's end step
    // hides it.
    connect(stop, &QPushButton::clicked, this, [this] {
        StopFlag() = true;
        // A plug-in call is not interrupted: say that we wait for it.
        if (m_lookup && m_lookup->isRunning())
            m_dllMessage->setText(m_dllMessage->text() + u"　…中止します（プラグインの応答を待っています）"_s);
    });
    progressRow->addWidget(stop);
    sp->addLayout(progressRow);
    sp->addWidget(new QLabel(u"ISBN検索が終了するまで、この画面を閉じないでください。"_s));
    sp->addWidget(new QLabel(u"検索を中止する場合、「検索中止」ボタンを押してください。"_s));
    m_searchPanel->hide();
    outer->addWidget(m_searchPanel);

    // Button bar.
    m_bottomPanel = new QWidget;
    m_bottomPanel->setObjectName(u"pnlBottom"_s);
    auto *bar = new QHBoxLayout(m_bottomPanel);
    bar->setContentsMargins(0, 0, 0, 0);
    // Adds a named button to the bar; call order is the bar's left-to-right order.
    auto button = [&](const QString &name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(name);
        bar->addWidget(b);
        return b;
    };
    m_btnSave = button(u"btnDetailsSave"_s, u"保存(&S)"_s);
    connect(m_btnSave, &QPushButton::clicked, this, [this] { btnBaseSaveClick(); });
    m_btnVolumeNew = button(u"btnVolumeNew"_s, u"新巻(&N)"_s);
    connect(m_btnVolumeNew, &QPushButton::clicked, this, [this] { btnVolumeNewClick(); });
    connect(button(u"btnBaseNew"_s, u"新ﾀｲﾄﾙ(&T)"_s), &QPushButton::clicked, this, [this] { btnBaseNewClick(); });
    m_btnDelete = button(u"btnDelete"_s, u"削除(&C)"_s);
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    bar->addSpacing(16);
    bar->addWidget(new QLabel(u"タイトル移動"_s));
    // -1 moves to the previous title and +1 to the next; the step is copied into a plain int for
    // the lambda's capture.
    for (const auto &[name, text, step] : {std::tuple{u"btnPageU"_s, u"▲"_s, -1}, std::tuple{u"btnPageD"_s, u"▼"_s, 1}}) {
        QPushButton *b = button(name, text);
        b->setFixedWidth(32);
        const int s = step;
        connect(b, &QPushButton::clicked, this, [this, s] {
            // Nothing moves without the hook, or if checkUnsaved refuses to leave the current row;
            // a negative row from the hook means there is no title to move to.
            if (!m_hooks.moveTitle || !m_entry.checkUnsaved())
                return;
            const int row = m_hooks.moveTitle(s);
            if (row >= 0)
                m_entry.openTitleRow(row);
        });
    }
    bar->addStretch(1);
    connect(button(u"btnClose"_s, u"終了(&X)"_s), &QPushButton::clicked, this, &QWidget::close);
    outer->addWidget(m_bottomPanel);

    // Object names are set once every builder has registered its controls, so each control carries
    // its controlNames() name.
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        if (QWidget *w = it.value())
            w->setObjectName(controlNames().value(it.key()));
    // connectAids looks buttons up by name and tags every control, so it runs only after all three
    // tabs are built.
    connectAids();
    // Tab follows the items in their order on each tab.
    QWidget *prev = nullptr;
    QList<int> order;
    // Link is a base item drawn on the details tab after DetailsNote2, so it is moved there in the
    // Tab chain; Count and UKNO have no control.
    for (int item = 1; item <= kItemCount; ++item)
        if (item != Link && item != Count && item != UKNO)
            order << item;
    order.insert(order.indexOf(DetailsNote2) + 1, Link);
    for (int item : order) {
        QWidget *w = control(item);
        if (!w)
            continue;
        // Each control is chained, then the buttons that act on it, so Tab goes field, its
        // buttons, next field; prev carries the chain across items and across tabs.
        for (QWidget *next : QList<QWidget *>{w} + m_trailing.value(item)) {
            if (prev)
                QWidget::setTabOrder(prev, next);
            prev = next;
        }
    }
    // The whole form when the screen has room (FormShow fits it to the screen).
    resize(sizeHint().expandedTo(QSize(860, 0)));
}

// A width of 0 leaves the edit free to stretch; each created field is registered under its item,
// replacing any earlier control for that item.
QLineEdit *TfrmEntry::newLine(int item, int width)
{
    auto *e = new QLineEdit;
    if (width)
        e->setFixedWidth(width);
    m_controls.insert(item, e);
    return e;
}

QComboBox *TfrmEntry::newCombo(int item, int width)
{
    auto *c = new QComboBox;
    // Editable with NoInsert: typed text stays as the value but is never added to the drop-down
    // list.
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    if (width)
        c->setFixedWidth(width);
    m_controls.insert(item, c);
    return c;
}

QPlainTextEdit *TfrmEntry::newMemo(int item, int lines)
{
    auto *e = new QPlainTextEdit;
    // Tab moves focus instead of inserting a tab character, keeping the form's Tab chain; the
    // height fits the line count plus 12 pixels of frame, so 4 lines at 16 pixels spacing give 76.
    e->setTabChangesFocus(true);
    e->setFixedHeight(e->fontMetrics().lineSpacing() * lines + 12);
    m_controls.insert(item, e);
    return e;
}

// Walks a row left to right: a registered control becomes the current item and each later push
// button joins its trailing list; labels are skipped and a button before the first control is
// ignored. In the price row tax1 starts a new item, so buttons after it would belong to Tax1.
void TfrmEntry::noteTrailingButtons(const QList<QWidget *> &row)
{
    // The buttons after a field in its row act on it: Tab reaches them next.
    int item = 0;
    for (QWidget *w : row) {
        if (const int it = m_controls.key(w, 0))
            item = it;
        else if (item && qobject_cast<QPushButton *>(w))
            m_trailing[item] << w;
    }
}

QWidget *TfrmEntry::buildBaseTab()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    v->addLayout(grid);

    // Labels are named lblBase plus the item as two digits, e.g. lblBase03 for item 3, which
    // applyNames turns back into a key; the filled background lets paintTitleKeys colour them.
    auto label = [](int item) {
        auto *l = new QLabel;
        l->setObjectName(u"lblBase%1"_s.arg(item, 2, 10, QLatin1Char('0')));
        l->setAutoFillBackground(true);
        l->setMargin(2);
        return l;
    };
    int r = 0;
    // Each row puts the label in column col and the stretched control with its buttons in the next
    // column, spanning span columns; the buttons are recorded as the item's trailing widgets for
    // the Tab chain.
    auto addRow = [&](int item, QWidget *ctl, std::initializer_list<QWidget *> buttons, int col = 0, int span = 1) {
        grid->addWidget(label(item), r, col);
        auto *h = new QHBoxLayout;
        h->setSpacing(2);
        h->addWidget(ctl, 1);
        for (QWidget *b : buttons) {
            h->addWidget(b);
            m_trailing[item] << b;
        }
        grid->addLayout(h, r, col + 1, 1, span);
        ++r;
    };
    // A pick-list button; connectAids finds it again by matching its name against
    // referenceButtons().
    auto ref = [](const QString &name) { return smallButton(name, u"▼"_s, u"参照"_s); };

    auto *isbn = newLine(ISBN);
    isbn->setToolTip(u"テンキー「*」または「+」でX入力可"_s);
    // Latin-only hints keep an input method from composing in the code box.
    isbn->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    auto *netSearch = smallButton(u"BtnBaseNetSearch"_s, u"検索"_s, u"検索"_s);
    connect(netSearch, &QPushButton::clicked, this, &TfrmEntry::BtnBaseNetSearchClick);
    auto *isbnSet = smallButton(u"btnISBNSet"_s, u"設定"_s, u"ｲﾝﾀｰﾈｯﾄﾃﾞｰﾀ取得設定"_s);
    connect(isbnSet, &QPushButton::clicked, this, &TfrmEntry::openLookupSettings);
    // 「読取」: a code read by the camera goes into the field and is looked up as if typed.
    auto *scanButton = scan::addScanButton(
        this,
        [this, isbn](const QString &code) {
            // A scanned code replaces the field and starts the same lookup as the search button.
            isbn->setText(code);
            BtnBaseNetSearchClick();
        },
        scan::ScanMode::Entry, m_session.programIni());
    // makeSmall gives the scan button the same narrow, Tab-only behaviour as the other small
    // buttons.
    addRow(ISBN, isbn, {netSearch, makeSmall(scanButton), isbnSet});
    addRow(Title, newLine(Title), {ref(u"btnTitleReference"_s)});
    addRow(TitleKana, newLine(TitleKana), {ref(u"btnTitleKanaReference"_s)});
    addRow(SubTitle, newLine(SubTitle), {});
    addRow(Volume, newLine(Volume), {});
    addRow(Author1, newLine(Author1), {ref(u"btnAuthor1Reference"_s)});
    addRow(Author1Kana, newLine(Author1Kana), {ref(u"btnAuthor1KanaReference"_s)});
    addRow(Author2, newLine(Author2), {ref(u"btnAuthor2Reference"_s)});
    addRow(Author2Kana, newLine(Author2Kana), {ref(u"btnAuthor2KanaReference"_s)});
    addRow(OtherAuthor, newMemo(OtherAuthor, 2),
           {ref(u"btnOtherAuthorReferencd"_s), smallButton(u"btnOtherAuthorEdit"_s, u"編"_s, u"外部ｴﾃﾞｨﾀ"_s)});

    // Classification code with its prefix and decoder labels.
    auto *kindCD = new QComboBox;
    kindCD->setEditable(true);
    kindCD->setInsertPolicy(QComboBox::NoInsert);
    kindCD->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    m_controls.insert(KindCD, kindCD);
    auto *prefix = new QLabel;
    prefix->setObjectName(u"lblBaseSub01"_s);
    auto *kindRow = new QWidget;
    auto *kh = new QHBoxLayout(kindRow);
    kh->setContentsMargins(0, 0, 0, 0);
    kh->setSpacing(4);
    kh->addWidget(prefix);
    kh->addWidget(kindCD);
    kindCD->setFixedWidth(80);
    // Three caption and value pairs: captions lblBaseSub02 to lblBaseSub04 (the prefix is
    // lblBaseSub01) and values lblCD1 to lblCD3, which kindCodeDecoded fills.
    for (int i = 0; i < 3; ++i) {
        auto *caption = new QLabel;
        caption->setObjectName(u"lblBaseSub%1"_s.arg(i + 2, 2, 10, QLatin1Char('0')));
        m_cd[i] = new QLabel(kNoRowCaption);
        m_cd[i]->setObjectName(u"lblCD%1"_s.arg(i + 1));
        kh->addWidget(caption);
        kh->addWidget(m_cd[i]);
    }
    kh->addStretch(1);
    auto *kindRevision = smallButton(u"btnKindCodeRevision"_s, u"修"_s, u"分類コード修正"_s);
    connect(kindRevision, &QPushButton::clicked, this, [this] {
        FocusReturn back(this);
        if (m_hooks.kindCodeRevision)
            m_hooks.kindCodeRevision(this);
        // Decoding is asked only once the code has at least four characters; a shorter code leaves
        // the decoded labels as they were.
        if (itemText(KindCD).size() >= 4)
            m_entry.decodeKindCode(false);
    });
    addRow(KindCD, kindRow, {kindRevision});
    addRow(Kind, newLine(Kind), {ref(u"btnKindReference"_s)});
    addRow(Publication, newLine(Publication), {ref(u"btnPublicationReference"_s)});
    addRow(Labels, newLine(Labels), {ref(u"btnLabelReference"_s)});
    addRow(Series, newLine(Series), {ref(u"btnSeriesReference"_s)});
    addRow(Size, newLine(Size), {ref(u"btnSizeReference"_s)});
    addRow(BaseNote1, newMemo(BaseNote1, 1), {ref(u"btnBaseNote1Referencd"_s)});
    addRow(BaseNote2, newMemo(BaseNote2, 2), {smallButton(u"btnBaseNote2Edit"_s, u"編"_s, u"外部ｴﾃﾞｨﾀ"_s)});
    grid->setColumnStretch(1, 1);
    v->addStretch(1);
    return page;
}

QWidget *TfrmEntry::buildDetailsTab()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    m_heading1 = headingPanel(u"PanelTitle01"_s);
    v->addWidget(m_heading1);

    auto *h = new QHBoxLayout;
    v->addLayout(h, 1);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    h->addLayout(grid, 1);

    auto label = [](int key) {
        auto *l = new QLabel;
        l->setObjectName(u"lblDetails%1"_s.arg(key, 2, 10, QLatin1Char('0')));
        return l;
    };
    auto unit = [](const QString &name) {
        auto *l = new QLabel;
        l->setObjectName(name);
        return l;
    };
    int r = 0;
    // With stretchLast the final widget gets stretch 1 and no trailing stretch is added, so the
    // row fills the column; otherwise a trailing stretch keeps the widgets at the left. Buttons
    // after a field become its Tab successors.
    auto addRow = [&](int key, std::initializer_list<QWidget *> widgets, bool stretchLast = false) {
        grid->addWidget(label(key), r, 0);
        auto *row = new QHBoxLayout;
        row->setSpacing(3);
        int i = 0;
        for (QWidget *w : widgets)
            row->addWidget(w, stretchLast && ++i == int(widgets.size()) ? 1 : 0);
        noteTrailingButtons(QList<QWidget *>(widgets));
        if (!stretchLast)
            row->addStretch(1);
        grid->addLayout(row, r, 1);
        ++r;
    };
    // Year box 52 pixels wide, month and day 32, joined by slash labels; the three items are y, y
    // + 1 and y + 2, and no trailing buttons are recorded.
    auto date = [&](int key, int y, std::initializer_list<QWidget *> before = {}) {
        QList<QWidget *> ws(before);
        ws << newLine(y, 52) << new QLabel(u"/"_s) << newLine(y + 1, 32) << new QLabel(u"/"_s) << newLine(y + 2, 32);
        grid->addWidget(label(key), r, 0);
        auto *row = new QHBoxLayout;
        row->setSpacing(3);
        for (QWidget *w : ws)
            row->addWidget(w);
        row->addStretch(1);
        grid->addLayout(row, r, 1);
        ++r;
    };

    auto *purachase = newCombo(Purachase, 100);
    addRow(1, {purachase});
    auto *tax1 = newCombo(Tax1, 80);
    auto *tax2 = newCombo(Tax2, 80);
    // Both tax boxes share the same choices and accept at most 5 typed characters.
    for (QComboBox *c : {tax1, tax2}) {
        c->addItems(taxChoices());
        c->lineEdit()->setMaxLength(5);
    }
    // label(3) and label(5) sit inside rows 2 and 4, so each tax label follows its price on the
    // same grid row.
    addRow(2, {newLine(Price, 90), unit(u"lblDetailsSub01"_s), new QLabel(u"　"_s), label(3), tax1,
               unit(u"lblDetailsSub02"_s)});
    addRow(4, {newLine(PurchasePrice, 90), unit(u"lblDetailsSub01b"_s), new QLabel(u"　"_s), label(5), tax2,
               unit(u"lblDetailsSub02b"_s)});
    date(6, FirstY);
    addRow(7, {newLine(Edition, 90)});
    date(8, EditionY);
    date(9, ScheduleY);
    addRow(10, {newLine(Page, 70), unit(u"lblDetailsSub03"_s)});
    addRow(11, {newMemo(Memo, 4), smallButton(u"btnMemoEdit"_s, u"編"_s, u"外部ｴﾃﾞｨﾀ"_s)}, true);
    addRow(12, {newLine(FrontCover), smallButton(u"btnSetImage"_s, u"…"_s, u"参照"_s)}, true);
    // 369 pixels wide; applyDefaults narrows it to 345 when the reference button beside it is
    // shown.
    auto *note1 = newCombo(DetailsNote1, 369);
    m_btnDetailsNote1Ref = smallButton(u"BtnDetailsNote1Reference"_s, u"…"_s, u"参照"_s);
    addRow(13, {note1, m_btnDetailsNote1Ref});
    addRow(14, {newMemo(DetailsNote2, 3), smallButton(u"btnDetailsNote2Edit"_s, u"編"_s, u"外部ｴﾃﾞｨﾀ"_s)}, true);
    // The link is a Base item shown on this tab.
    {
        // lblBase17 takes its caption from the base names because Link is a base item; the link
        // field stretches and its three buttons trail it.
        auto *l = new QLabel;
        l->setObjectName(u"lblBase17"_s);
        grid->addWidget(l, r, 0);
        auto *row = new QHBoxLayout;
        row->setSpacing(3);
        const QList<QWidget *> ws{newLine(Link), smallButton(u"btnLinkReference"_s, u"▼"_s, u"参照"_s),
                                  smallButton(u"BtnSetLink"_s, u"…"_s, u"参照"_s),
                                  smallButton(u"BtnOpenLink"_s, u"開"_s, u"開く"_s)};
        for (QWidget *w : ws)
            row->addWidget(w, w == ws.first() ? 1 : 0);
        noteTrailingButtons(ws);
        grid->addLayout(row, r, 1);
        ++r;
    }
    grid->setColumnStretch(1, 1);
    // A stretch row below the last one keeps the rows packed at the top.
    grid->setRowStretch(r, 1);

    // The cover thumbnail beside the fields.
    auto *coverBox = new QVBoxLayout;
    m_cover = new CoverView;
    // The cover view is given a store file under the session's temporary folder.
    m_cover->setStorePath(m_session.paths().tempDir + u"/E.dat"_s);
    m_cover->setObjectName(u"ImageView"_s);
    coverBox->addWidget(m_cover);
    coverBox->addStretch(1);
    h->addLayout(coverBox);
    return page;
}

QWidget *TfrmEntry::buildOtherTab()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    m_heading2 = headingPanel(u"PanelTitle02"_s);
    v->addWidget(m_heading2);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    v->addLayout(grid);
    v->addStretch(1);

    auto label = [](int key) {
        auto *l = new QLabel;
        l->setObjectName(u"lblOther%1"_s.arg(key, 2, 10, QLatin1Char('0')));
        return l;
    };
    int r = 0;
    // stretchFirst gives the first widget the spare width; otherwise a trailing stretch keeps the
    // row at the left. Buttons after the field become its Tab successors.
    auto addRow = [&](int key, QList<QWidget *> ws, bool stretchFirst) {
        grid->addWidget(label(key), r, 0);
        auto *row = new QHBoxLayout;
        row->setSpacing(3);
        for (int i = 0; i < ws.size(); ++i)
            row->addWidget(ws[i], stretchFirst && i == 0 ? 1 : 0);
        noteTrailingButtons(ws);
        if (!stretchFirst)
            row->addStretch(1);
        grid->addLayout(row, r, 1);
        ++r;
    };
    // Same widths as the details tab's dates, but built through addRow.
    auto date = [&](int key, int y) {
        addRow(key, {newLine(y, 52), new QLabel(u"/"_s), newLine(y + 1, 32), new QLabel(u"/"_s), newLine(y + 2, 32)}, false);
    };
    addRow(1, {newLine(Cavinet), smallButton(u"btnCavinetReference"_s, u"▼"_s, u"参照"_s),
               smallButton(u"btnSetCavinet"_s, u"…"_s, u"参照"_s), smallButton(u"btnOpenCavinet"_s, u"開"_s, u"開く"_s)},
           true);
    addRow(2, {newLine(LendCavinet), smallButton(u"btnLendCavinetReference"_s, u"▼"_s, u"参照"_s)}, true);
    date(3, LendY);
    addRow(4, {newCombo(Read, 100)}, false);
    date(5, ReadStartY);
    date(6, ReadEndY);
    // The four free dates lie three item numbers apart, so k = 2 gives Date3Y under label 9.
    for (int k = 0; k < 4; ++k)
        date(7 + k, Date1Y + 3 * k);
    addRow(11, {newMemo(OtherNote1, 2), smallButton(u"btnOtherNote1Reference"_s, u"▼"_s, u"参照"_s),
                smallButton(u"btnSetNote1"_s, u"…"_s, u"参照"_s), smallButton(u"btnOpenNote1"_s, u"開"_s, u"開く"_s)},
           true);
    addRow(12, {newMemo(OtherNote2, 2), smallButton(u"BtnOtherNote2Reference"_s, u"▼"_s, u"参照"_s),
                smallButton(u"btnSetNote2"_s, u"…"_s, u"参照"_s), smallButton(u"btnOpenNote2"_s, u"開"_s, u"開く"_s)},
           true);
    addRow(13, {newMemo(OtherNote3, 3), smallButton(u"btnOtherNote3Edit"_s, u"編"_s, u"外部ｴﾃﾞｨﾀ"_s)}, true);
    grid->setColumnStretch(1, 1);
    return page;
}

// ---------------------------------------------------------------- names and colours

void TfrmEntry::applyNames()
{
    // Sets each label's text from its object name: the prefix picks the name group and the digits
    // the key.
    const ItemNames &n = m_session.names();
    for (QLabel *l : findChildren<QLabel *>()) {
        const QString name = l->objectName();
        bool ok = false;
        // lblBaseSub is tested before lblBase, and lblDetailsSub before lblDetails, because each
        // longer name starts with the shorter prefix.
        if (name.startsWith(u"lblBaseSub")) {
            // Two digits after the prefix: lblBaseSub03 gives key 3.
            const int key = name.mid(10, 2).toInt(&ok);
            if (ok)
                l->setText(n.text(ItemNames::BaseSub, key));
        } else if (name.startsWith(u"lblBase") && name.size() == 9) {
            const int key = name.mid(7).toInt(&ok);
            if (ok)
                l->setText(n.text(ItemNames::Base, key));
        } else if (name.startsWith(u"lblDetailsSub")) {
            // Reading only two digits lets lblDetailsSub01b share key 1 with lblDetailsSub01.
            const int key = name.mid(13, 2).toInt(&ok);
            if (ok)
                l->setText(n.text(ItemNames::DetailsSub, key));
        } else if (name.startsWith(u"lblDetails")) {
            const int key = name.mid(10).toInt(&ok);
            if (ok)
                l->setText(n.text(ItemNames::Details, key));
        } else if (name.startsWith(u"lblOther")) {
            const int key = name.mid(8).toInt(&ok);
            if (ok)
                l->setText(n.text(ItemNames::Other, key));
        }
    }
    if (auto *h = findChild<QLabel *>(u"lblBase05sub"_s))
        h->setText(n.volumeUnit());
    // The new-volume button is named after the volume item and keeps its &N shortcut.
    m_btnVolumeNew->setText(u"新"_s + n.itemName(Volume) + u"(&N)"_s);
}

void TfrmEntry::paintTitleKeys()
{
    // Colours come from the program settings in blue-green-red order and are converted by fromBgr.
    const ListColors colors = readListColors(m_session.programIni());
    const ListFont font = readListFont(m_session.programIni());
    const QColor back = fromBgr(colors.listSelectColor);
    const QColor fore = fromBgr(font.color);
    const TitleKeyShown &shown = m_session.titleKeys();
    // kTitleKeyItems and the session's shown flags are indexed together, so k selects both the
    // item and whether it is marked.
    for (size_t k = 0; k < kTitleKeyItems.size(); ++k) {
        const int item = kTitleKeyItems[k];
        auto *l = findChild<QLabel *>(u"lblBase%1"_s.arg(item, 2, 10, QLatin1Char('0')));
        if (!l)
            continue;
        // Each label starts from the window's palette and a non-bold font, so a label no longer
        // marked loses its earlier colouring.
        QPalette p = palette();
        QFont f = l->font();
        f.setBold(false);
        if (shown[k]) {
            // Reading labels get a darkened text colour (darker(160) gives about 1/1.6 of the
            // brightness) and bold; the others get the list selection colour as background and the
            // list font colour as text.
            const bool kana = item == TitleKana || item == Author1Kana || item == Author2Kana;
            if (kana) {
                // The reading labels show the title colour as their text colour.
                p.setColor(QPalette::WindowText, back.darker(160));
                f.setBold(true);
            } else {
                p.setColor(QPalette::Window, back);
                p.setColor(QPalette::WindowText, fore);
            }
        }
        l->setPalette(p);
        l->setFont(f);
    }
}

// ---------------------------------------------------------------- values

void TfrmEntry::setItemText(int item, const QString &text)
{
    // A control that already shows the text keeps its cursor and undo steps.
    QWidget *w = control(item);
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (e->text() != text)
            e->setText(text);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        // Line breaks are normalised to \n first; otherwise text with CRLF would never equal
        // toPlainText() and would be rewritten each time.
        const QString t = QString(text).replace(u"\r\n"_s, u"\n"_s);
        const QString shown = m->toPlainText();
        if (t == shown)
            return;
        // Only when the new text extends the shown one: shown "A" and new "A B" insert " B" at the
        // end, so one undo removes just the addition; an empty box is replaced whole.
        if (!shown.isEmpty() && t.startsWith(shown)) {
            // Text added at the end (a pick-list choice for the memo).
            m->moveCursor(QTextCursor::End);
            m->insertPlainText(t.mid(shown.size()));
        } else {
            m->setPlainText(t);
        }
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        // setEditText changes the shown text without choosing a list entry, so a value missing
        // from the list still shows.
        if (c->currentText() != text)
            c->setEditText(text);
    }
}

QString TfrmEntry::itemText(int item) const
{
    // Empty for an item without a control or with a control of another type.
    QWidget *w = control(item);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    return {};
}

EntryForm TfrmEntry::readControls() const
{
    // The user category is the session's; the caption only shows it.
    EntryForm f;
    // Items run from 1 to kItemCount; Count and UKNO are skipped and stay as EntryForm constructs
    // them.
    for (int item = 1; item <= kItemCount; ++item)
        if (item != Count && item != UKNO)
            f[item] = itemText(item);
    return f;
}

void TfrmEntry::showForm(const EntryForm &f)
{
    for (int item = 1; item <= kItemCount; ++item)
        if (item != Count && item != UKNO)
            setItemText(item, f[item]);
    // UKNO goes only to its caption label, as no control holds it.
    m_lblKNO->setText(f[UKNO]);
}

// ---------------------------------------------------------------- opening

void TfrmEntry::FormShow()
{
    // The list the window was opened from decides the first tab, which lookup buttons show and
    // whether title moving is allowed.
    m_origin = m_session.currentList();
    int row = m_session.currentRow();
    // A row past the collection's end counts as a new record, and with no row there is no origin
    // list either.
    if (row >= m_session.collection().size())
        row = -1;
    if (row < 0)
        m_origin.reset();
    // Only the base list opens on the first tab; any other origin, or none, opens the details tab.
    m_tabs->setCurrentIndex(m_origin == ListKind::Base ? 0 : 1);
    applyNames();
    paintTitleKeys();
    // From the download list the lookup and its settings buttons are hidden; from the download or
    // search list the title-move buttons are disabled.
    const bool fromDownload = m_origin == ListKind::Download;
    findChild<QPushButton *>(u"BtnBaseNetSearch"_s)->setVisible(!fromDownload);
    findChild<QPushButton *>(u"btnISBNSet"_s)->setVisible(!fromDownload);
    const bool moveTitle = !(fromDownload || m_origin == ListKind::Find);
    findChild<QPushButton *>(u"btnPageU"_s)->setEnabled(moveTitle);
    findChild<QPushButton *>(u"btnPageD"_s)->setEnabled(moveTitle);
    // Several titles selected in the details list: the main volume list does not describe this
    // row, and closing reports changes in any case.
    m_severalTitles = m_origin == ListKind::Details && m_session.selectedTitles().size() > 1;

    const EntryWindowPos pos = readEntryWindowPos(m_session.programIni());
    // A stored place of 0,0 counts as none; the window is then centred over the main window but
    // not placed left of or above it.
    if (pos.top != 0 || pos.left != 0) {
        move(pos.left, pos.top);
    } else if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr) {
        // The designed place: over the middle of the main window.
        QRect r(QPoint(), size().expandedTo(sizeHint()));
        r.moveCenter(main->geometry().center());
        move(qMax(r.left(), main->geometry().left()), qMax(r.top(), main->geometry().top()));
    }
    // fitToScreen runs after either placement, so a stored place from a larger screen is pulled
    // back onto this one.
    fitToScreen();
    // IniLoad comes before fillDropDowns, which reads selfMenu from the defaults.
    IniLoad();
    fillDropDowns();
    // The user category button is enabled only when the hook exists and reports the categories as
    // shown.
    findChild<QPushButton *>(u"btnUKNO"_s)->setEnabled(m_hooks.userCategoriesShown && m_hooks.userCategoriesShown());
    m_cover->setAcceptDrops(true);

    // The main window's volume list serves when it holds the row; otherwise
    // (several titles, search or download list) the row's title is collected.
    m_entry.open(row, m_severalTitles ? nullptr : &m_session.volumeList());
}

void TfrmEntry::fitToScreen()
{
    QScreen *scr = screen();
    if (!scr)
        return;
    const QRect avail = scr->availableGeometry();
    // The window manager's frame is known once the window is shown; before,
    // a title bar and thin borders are allowed for.
    QSize frame = frameGeometry().size() - size();
    // Before the window is first shown its frame adds nothing, so the frame is estimated as
    // 4-pixel borders plus the style's title bar height.
    if (frame.height() <= 0) {
        const int border = 4;
        frame = QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    }
    // The client size is shrunk until size plus frame fits the available area, never grown.
    // Example: available 1920 by 1040 from 0,0 and an 8 by 38 frame: a 900 by 700 window at x 1500
    // moves to x 1920 − 908 = 1012; the outer max puts the top left corner on screen when the
    // window is wider than the screen.
    resize(size().boundedTo(avail.size() - frame));
    // Stored or centred, the place keeps the whole window on the screen.
    const QSize outer = size() + frame;
    // The top left corner wins when the window cannot fit (its minimum size).
    move(std::max(avail.left(), std::min(x(), avail.right() + 1 - outer.width())),
         std::max(avail.top(), std::min(y(), avail.bottom() + 1 - outer.height())));
}

// The session's defaultsReloaded signal is connected to applyDefaults.
void TfrmEntry::IniLoad() { m_entry.reloadDefaults(); }

void TfrmEntry::applyDefaults()
{
    const EntryDefaults &d = m_entry.defaults();
    // Also rereads the outside programs used by openCover, openDocument and externalEdit.
    m_outSoft = readOutSoft(m_session.programIni());
    // selfMenu shows the note menu button and narrows the combo by 24 pixels to make room for it.
    m_btnDetailsNote1Ref->setVisible(d.selfMenu);
    if (auto *c = qobject_cast<QComboBox *>(control(DetailsNote1)))
        c->setFixedWidth(d.selfMenu ? 345 : 369);
    // Input method hints where the platform honours them; Qt offers no
    // kana mode, so the reading boxes stay as they are.
    for (int item : {int(Title), int(SubTitle), int(Author1), int(Author2), int(Kind), int(Publication)})
        if (auto *e = qobject_cast<QLineEdit *>(control(item)))
            e->setInputMethodHints(Qt::ImhNone);
    // Digit boxes and year boxes get a digits-only hint when iMEOutSet is on, no hint otherwise;
    // the key filter in eventFilter applies either way.
    for (int item = 1; item <= kItemCount; ++item)
        if (isNumberBox(item) || isDateYearItem(item))
            if (QWidget *w = control(item))
                w->setInputMethodHints(d.iMEOutSet ? Qt::ImhDigitsOnly : Qt::ImhNone);
}

void TfrmEntry::fillDropDowns()
{
    auto *kindCD = qobject_cast<QComboBox *>(control(KindCD));
    auto *purachase = qobject_cast<QComboBox *>(control(Purachase));
    auto *read = qobject_cast<QComboBox *>(control(Read));
    auto *note1 = qobject_cast<QComboBox *>(control(DetailsNote1));
    const bool selfMenu = m_entry.defaults().selfMenu;
    // DetailsNote1 gathers values from the collection only without selfMenu; with it the menu file
    // supplies the list. KindCD and DetailsNote1 start from empty base lists, Purachase and Read
    // from their fixed choices.
    std::vector<int> items{KindCD, Purachase, Read};
    if (!selfMenu)
        items.push_back(DetailsNote1);
    // One pass over the rows for all the lists.
    const std::vector<QStringList> lists =
        choicesWithCollectionValues({{}, purachaseChoices(), readChoices(), {}}, m_session.rows(), items);
    QStringList kindItems = lists[0];
    kindItems.sort();
    const QStringList noteItems = selfMenu ? readDetailsNoteMenu(m_session.dataDir()) : lists[3];
    // clear() would also drop the typed text, so the current text is kept and restored after the
    // new items are added.
    auto refill = [](QComboBox *c, const QStringList &items) {
        const QString text = c->currentText();
        c->clear();
        c->addItems(items);
        c->setEditText(text);
    };
    refill(kindCD, kindItems);
    refill(purachase, lists[1]);
    refill(read, lists[2]);
    refill(note1, noteItems);
}

void TfrmEntry::fillVolumeList()
{
    // The session's volumes are ordered by the details list's sort keys before they are listed.
    RowList ordered = m_entry.volumes();
    if (const SortKeys *keys = &m_session.listSettings().detailsSort)
        ApplyInitialSort(m_session.rows(), ordered, *keys, m_session.names().singleVolumeMarker());
    m_listVolume->clear();
    for (int row : ordered) {
        // Row numbers outside the collection are skipped.
        if (row < 0 || row >= m_session.collection().size())
            continue;
        auto *it = new QListWidgetItem(m_session.rows()[size_t(row)].itemString(Volume), m_listVolume);
        it->setData(Qt::UserRole, row);
        // The loaded row is selected; a new record leaves nothing selected.
        if (row == m_entry.row())
            m_listVolume->setCurrentItem(it);
    }
}

void TfrmEntry::refreshHeading()
{
    const ItemNames &n = m_session.names();
    // Both tabs' headings show the same text, built from the current fields.
    const QString h = EntryHeading(form(), n.singleVolumeMarker(), n.volumeUnit());
    m_heading1->setText(h);
    m_heading2->setText(h);
}

// ---------------------------------------------------------------- the steps

// The data file's messages during a step belong to the main window; the
// user stays in this window all the same.
bool TfrmEntry::btnBaseSaveClick()
{
    FocusReturn back(this);
    return m_entry.save();
}

bool TfrmEntry::btnVolumeNewClick()
{
    FocusReturn back(this);
    return m_entry.newVolume();
}

bool TfrmEntry::btnBaseNewClick()
{
    FocusReturn back(this);
    return m_entry.newTitle();
}

bool TfrmEntry::btnDeleteClick()
{
    FocusReturn back(this);
    return m_entry.deleteRow();
}

bool TfrmEntry::selectVolume(int row)
{
    FocusReturn back(this);
    return m_entry.selectVolume(row);
}

void TfrmEntry::BtnBaseNetSearchClick()
{
    // EntryLookupCodes turns the field into the codes to look up and may prompt on its way; an
    // empty list ends here, as does a lookup already running.
    const QStringList codes = EntryLookupCodes(itemText(ISBN), m_entry.isNewRow(), m_session.rows(),
                                               m_session.names().itemName(ISBN), isVisible(), m_prompts);
    if (codes.isEmpty() || (m_lookup && m_lookup->isRunning()))
        return;
    // The lookup's answer file is the download file: while bulk candidates
    // are pending, an answer would be written over them.
    if (m_session.collection().isDownloadActive()) {
        m_prompts.warning(u"一括登録の候補があるため、検索できません。\r\n"
                          u"候補を登録するか中止してから、もう一度検索してください。"_s);
        return;
    }
    // The bulk run releases entry windows: the two lookups never overlap.
    if (!enterLookup(RunningLookup::Entry)) {
        m_prompts.warning(entryLookupBusyMessage());
        return;
    }
    // enterLookup has claimed the entry lookup; lookupEnded or waitForLookup releases it.
    startLookup(codes);
}

// The entry window's side of a lookup; every call comes on this thread.
class EntryLookupTarget : public LookupTarget {
public:
    // Holds the window by reference: the target lives in m_lookupTarget until the next lookup
    // replaces it or the window is destroyed.
    explicit EntryLookupTarget(TfrmEntry &w) : m_w(w) {}
    void begin() override { m_w.m_searchPanel->show(); }
    // now counts from zero, so the first of 8 plug-ins shows 1/8 and 12 percent.
    void status(const QString &showName, int now, int max) override
    {
        m_w.m_dllMessage->setText(u"【"_s + showName + u"】 にて検索"_s);
        m_w.EntryWaitBarEntryView(now + 1, max);
    }
    // With a chooser open (an existing row) the answer is offered in it; for a new record it is
    // merged into the fields at once.
    void merge(const TBase &row) override
    {
        if (m_w.m_chooser)
            m_w.m_chooser->ListViewDownloadShow(row);
        else
            m_w.ItemDLShow(row);
    }
    // Reads the whole form, lets EntryApplyTwoBarcodes rewrite it and shows the result.
    void twoBarcodes() override
    {
        EntryForm f = m_w.form();
        EntryApplyTwoBarcodes(f);
        m_w.setForm(f);
    }
    // The chooser is shown only at the end, once it holds every answer; hiding the panel also lets
    // closeEvent close the window again.
    void end() override
    {
        if (m_w.m_chooser)
            m_w.m_chooser->show();
        m_w.m_searchPanel->hide();
    }

private:
    TfrmEntry &m_w;
};

void TfrmEntry::startLookup(const QStringList &codes)
{
    // The plan is fixed from the data folder's settings and the codes before the thread starts.
    LookupPlan plan = lookupPlanFor(m_session.dataDir(), codes);
    // An existing row gets a fresh chooser, any earlier one closed first; a new record closes a
    // leftover chooser so merge writes into the fields.
    if (!m_entry.isNewRow()) {
        // An existing row: the answers are offered, not merged.
        if (m_chooser)
            m_chooser->close();
        m_chooser = new TfrmDownloadShow(m_session.names(), readLookupChoices(m_session.dataDir()).sDownload, this);
        connect(m_chooser, &TfrmDownloadShow::apply, this,
                [this](ChooserMode mode, const FetchValues &offered, const std::array<bool, kFetchItems> &checks) {
                    EntryForm f = form();
                    // Only the checked offered values are applied, in the chosen mode; the
                    // thumbnail, headings and decoded kind code then follow the new fields.
                    chooserApply(f, offered, checks, mode);
                    setForm(f);
                    refreshThumbnail();
                    refreshHeading();
                    m_entry.decodeKindCode(true);
                });
    } else if (m_chooser) {
        m_chooser->close();
    }
    // The tabs, volume list and buttons are disabled so the fields cannot change under the
    // thread's steps; lookupEnded enables them again.
    m_lookupTarget = std::make_unique<EntryLookupTarget>(*this);
    m_tabs->setEnabled(false);
    m_listVolume->setEnabled(false);
    m_bottomPanel->setEnabled(false);
    // The thread gets the plan and a reference to the target; its finished signal, handled on this
    // thread, ends the lookup.
    auto *thread = new TDLISBNEntry(plan, *m_lookupTarget, this);
    connect(thread, &QThread::finished, this, &TfrmEntry::lookupEnded);
    m_lookup = thread;
    thread->start();
}

void TfrmEntry::lookupEnded()
{
    // Releases the shared lookup slot first; wait() then returns at once because the thread has
    // finished, and deleteLater frees it after this handler.
    leaveLookup(RunningLookup::Entry);
    m_tabs->setEnabled(true);
    m_listVolume->setEnabled(true);
    m_bottomPanel->setEnabled(true);
    if (m_lookup) {
        m_lookup->wait();
        m_lookup->deleteLater();
        m_lookup = nullptr;
    }
}

void TfrmEntry::waitForLookup()
{
    // Nothing to wait for when no lookup ran or it already finished.
    if (!m_lookup || m_lookup->isFinished())
        return;
    StopFlag() = true;
    // The thread hands its steps to this thread and waits for them: keep
    // serving them until it ends.
    QEventLoop loop;
    // The loop quits on finished and is entered only while the thread still runs, since a finished
    // signal already sent would never reach it.
    connect(m_lookup, &QThread::finished, &loop, &QEventLoop::quit);
    if (m_lookup->isRunning())
        loop.exec();
    // wait() makes sure the thread has returned before the caller goes on, e.g. before the
    // destructor frees the target the thread uses.
    m_lookup->wait();
    // A window going away may not see its end handler run.
    leaveLookup(RunningLookup::Entry);
}

TDLISBNEntry *TfrmEntry::lookupThread() const { return m_lookup; }
TfrmDownloadShow *TfrmEntry::chooser() const { return m_chooser; }

void TfrmEntry::EntryWaitBarEntryView(int i, int max)
{
    // 0 of 0 is ignored and leaves the bar as it was.
    if (i == 0 && max == 0)
        return;
    // The product is taken in 64 bits so large counts cannot overflow; i = 3 and max = 8 give 37
    // percent, and max 0 with a nonzero i shows an empty bar.
    m_lookupBar->setValue(max > 0 ? int(qint64(i) * 100 / max) : 0);
    m_lookupCount->setText(QString::number(i) + u'/' + QString::number(max));
}

void TfrmEntry::openLookupSettings()
{
    FocusReturn back(this);
    // A modal lookup settings dialog for this data folder, with the program-wide proxy password
    // store.
    TfrmISBNSearchSet dialog(m_session.dataDir(), m_session.programIni(), m_session.names(),
                             ProxyPasswordStore::instance(), m_prompts, this);
    dialog.exec();
}

void TfrmEntry::ItemDLShow(const TBase &result)
{
    EntryForm f = form();
    // Merges by the download choices read from the data folder, then the thumbnail, headings and
    // decoded kind code follow.
    EntryMergeResult(f, result, readLookupChoices(m_session.dataDir()).sDownload);
    setForm(f);
    refreshThumbnail();
    refreshHeading();
    m_entry.decodeKindCode(true);
}

void TfrmEntry::btnUKNOClick()
{
    // The hook maps the row's category number to a path; no hook, or an empty path, means the
    // category was not found, and the user may reset it.
    const QString kno = m_entry.userCategory();
    const QString path = m_hooks.userCategoryPath ? m_hooks.userCategoryPath(kno) : QString();
    if (!path.isEmpty()) {
        m_prompts.information(u"このデータは以下のユーザーカテゴリーに登録されています。\n\n"_s + path);
        return;
    }
    if (!m_prompts.confirmYesNo(u"このデータのユーザーカテゴリーを見つけることが出来ませんでした。\n\n"
                                u"[コルベルPlus]　に戻しますか。"_s))
        return;
    m_entry.resetUserCategory();
}

// ---------------------------------------------------------------- closing

void TfrmEntry::showEvent(QShowEvent *e)
{
    // Focus is set after the base handling, each time the window shows.
    QWidget::showEvent(e);
    // A new row starts in the code box, an existing one in its volume list.
    if (m_entry.isNewRow())
        control(ISBN)->setFocus();
    else
        m_listVolume->setFocus();
}

void TfrmEntry::closeEvent(QCloseEvent *e)
{
    // Closing is refused while the lookup panel is up, as the thread writes into this window.
    if (m_searchPanel->isVisible()) {
        m_prompts.warning(u"現在この画面を閉じることができません。"_s);
        e->ignore();
        return;
    }
    // m_discard, set by closeWithoutSaving, skips the unsaved check; otherwise checkUnsaved may
    // cancel the close.
    if (!m_discard && !m_entry.checkUnsaved()) {
        e->ignore();
        return;
    }
    // Stored as top then left, the order readEntryWindowPos gives back to FormShow.
    writeEntryWindowPos(m_session.programIni(), {y(), x()});
    e->accept();
    // closedAfterChanges is sent when the collection changed or several titles were being edited.
    if (m_entry.collectionChanged() || m_severalTitles)
        emit closedAfterChanges();
}

void TfrmEntry::closeWithoutSaving()
{
    // The lookup is stopped and waited for first, then the panel hidden, so closeEvent neither
    // refuses nor asks about unsaved changes.
    waitForLookup();
    m_discard = true;
    m_searchPanel->hide();
    close();
}

void TfrmEntry::setUserCategory(const QString &number) { m_entry.setUserCategory(number); }

void TfrmEntry::sessionReloaded()
{
    // The session refreshes from the reloaded collection first, then the drop-downs are rebuilt
    // from the new rows.
    m_entry.collectionReloaded();
    fillDropDowns();
}

// ---------------------------------------------------------------- cover image

QString TfrmEntry::coverExtension() const
{
    // The extension of the cover field's text, used for save names and cache files.
    return ExtensionOf(itemText(FrontCover));
}

QString TfrmEntry::coverCaption() const
{
    const QString marker = m_session.names().singleVolumeMarker();
    QString caption = itemText(Title);
    // The volume is added only when it is neither empty nor the single-volume marker: title T,
    // volume 3 and unit U give "T 3U".
    if (itemText(Volume) != marker && !itemText(Volume).isEmpty())
        caption += u" "_s + itemText(Volume) + m_session.names().volumeUnit();
    return caption;
}

void TfrmEntry::refreshThumbnail()
{
    // The view is cleared first; the fetcher is created on first use and kept for the window's
    // life.
    m_cover->clearImage();
    if (!m_coverFetcher) {
        m_coverFetcher = new CoverFetcher(2, this);
        connect(m_coverFetcher, &CoverFetcher::fetched, this, &TfrmEntry::coverFetched);
    }
    // Whatever was on its way for the fields as they were is not wanted now.
    m_coverFetcher->restart();
    // Ticket 0 means no download is awaited; coverFetched drops any ticket that does not match.
    m_coverTicket = 0;
    // With the image view turned off the view stays cleared.
    if (!m_entry.defaults().imageView)
        return;
    // The cache settings: the image cache below the home folder, the no-image picture in the
    // temporary folder and the proxy in use.
    CoverCache cache;
    cache.imageCacheDir = m_session.paths().homeDir + u"/ImageCache"_s;
    cache.noImagePath = m_session.paths().tempDir + u"/noimage.jpg"_s;
    cache.isbnItemName = m_session.names().itemName(ISBN);
    cache.proxy = activeProxySettings();
    const QString cover = itemText(FrontCover), isbn = itemText(ISBN);
    // A local or cached cover shows at once; a web cover shows the no-image
    // picture until its download, on a worker, brings the real one. A
    // relative path is read below the data folder, as the lists' thumbnails do.
    const CoverPlan plan = planCoverImage(coverInDataFolder(cover, m_session.dataDir()), isbn, cache);
    showCoverMessage(plan, m_prompts);
    m_cover->showImage(plan.file, coverCaption());
    // The cover text and code asked for are kept so coverFetched can tell whether the fields
    // changed before the download came back.
    if (plan.needsDownload()) {
        m_coverAsked = cover;
        m_coverIsbnAsked = isbn;
        m_coverTicket = m_coverFetcher->fetch(plan, cache);
    }
}

void TfrmEntry::coverFetched(quint64 ticket, const QString &file, bool downloaded)
{
    // Answers from a restarted fetch carry an older ticket and are dropped.
    if (ticket != m_coverTicket)
        return;
    m_coverTicket = 0;
    // The fields may have been typed into without a refresh meanwhile.
    if (!downloaded || !m_entry.defaults().imageView || itemText(FrontCover) != m_coverAsked
        || itemText(ISBN) != m_coverIsbnAsked)
        return;
    m_cover->showImage(file, coverCaption());
}

void TfrmEntry::dropImages(const QStringList &files)
{
    const QString isbn = itemText(ISBN);
    // The cache file is named after the code, so a drop needs the code filled in first.
    if (isbn.isEmpty()) {
        m_prompts.warning(m_session.names().itemName(ISBN) + u"を入力してください。"_s);
        return;
    }
    if (files.isEmpty())
        return;
    const QString dir = m_session.paths().homeDir + u"/ImageCache"_s;
    QDir().mkpath(dir);
    // Any cached cover for this code is removed under each listed extension, pdf included, so only
    // the dropped file remains; only the first dropped file is copied.
    for (const QString &ext : {u"jpeg"_s, u"jpg"_s, u"gif"_s, u"bmp"_s, u"pdf"_s, u"png"_s}) {
        const QString p = coverCacheFilePath(dir, isbn, ext);
        if (!p.isEmpty())
            QFile::remove(p);
    }
    const QString target = coverCacheFilePath(dir, isbn, ExtensionOf(files.first()));
    // An empty target path or a failed copy leaves the field unchanged.
    if (target.isEmpty() || !QFile::copy(files.first(), target))
        return;
    // The field then names the cached copy, in the platform's separator style.
    setItemText(FrontCover, QDir::toNativeSeparators(target));
    refreshThumbnail();
}

void TfrmEntry::openCover()
{
    const QString isbn = itemText(ISBN);
    const QString dir = m_session.paths().homeDir + u"/ImageCache"_s;
    QString file;
    // Candidates are the field's path, then cache files by code; the loop keeps the last existing
    // one, so a cached file wins over the field, and png over the other types.
    QStringList candidates{itemText(FrontCover)};
    for (const QString &ext : {u"jpeg"_s, u"jpg"_s, u"gif"_s, u"bmp"_s, u"png"_s})
        candidates << coverCacheFilePath(dir, isbn, ext);
    for (const QString &c : candidates)
        if (!c.isEmpty() && QFileInfo(c).isFile())
            file = c;
    // With nothing found the no-image picture is opened.
    if (file.isEmpty())
        file = m_session.paths().tempDir + u"/noimage.jpg"_s;
    // A configured image program gets the file; otherwise the desktop's default handler opens it.
    if (!m_outSoft.imageSoft.isEmpty()) {
        if (!QProcess::startDetached(m_outSoft.imageSoft, {file}))
            m_prompts.error(u"実行できません ("_s + QString::number(errno) + u")"_s);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TfrmEntry::saveCoverToDisk()
{
    const QString isbn = itemText(ISBN);
    // The proposed name is the code plus the cover's extension.
    const QString ext = coverExtension();
    QString target;
    {
        FocusReturn back(this);
        target = QFileDialog::getSaveFileName(this, QString(), isbn + u"."_s + ext, kImageFilter);
    }
    // An empty name means the dialog was cancelled.
    if (target.isEmpty())
        return;
    const QString cached = coverCacheFilePath(m_session.paths().homeDir + u"/ImageCache"_s, isbn, ext);
    bool ok = false;
    // A cached file is moved, not copied, to the chosen place, replacing any file there.
    if (!cached.isEmpty() && QFileInfo(cached).isFile()) {
        QFile::remove(target);
        ok = QFile::rename(cached, target);
    } else {
        // Otherwise the cover is resolved with the chosen folder as cache and the chosen base
        // name, so a download lands beside the target; getting back the no-image path counts as
        // failure.
        CoverCache cache;
        cache.imageCacheDir = QFileInfo(target).absolutePath();
        cache.noImagePath = m_session.paths().tempDir + u"/noimage.jpg"_s;
        const QString got = ResolveCoverImage(itemText(FrontCover), QFileInfo(target).completeBaseName(), cache,
                                              m_prompts);
        ok = got != cache.noImagePath && QFileInfo(got).isFile();
        if (ok && got != target) {
            QFile::remove(target);
            ok = QFile::rename(got, target);
        }
    }
    // On success the field names the saved file and the view reloads from it.
    if (ok) {
        setItemText(FrontCover, QDir::toNativeSeparators(target));
        refreshThumbnail();
    }
}

void TfrmEntry::reloadCover()
{
    const QString isbn = itemText(ISBN);
    const QString dir = m_session.paths().homeDir + u"/ImageCache"_s;
    QStringList exts{u"jpeg"_s, u"jpg"_s, u"gif"_s, u"bmp"_s, u"png"_s};
    const QString cover = itemText(FrontCover);
    // A web cover may be cached under its own extension, which is added to the list; the local
    // file the field names is not touched.
    if (cover.startsWith(u"http://") || cover.startsWith(u"https://"))
        exts << coverExtension();
    for (const QString &ext : exts) {
        const QString p = coverCacheFilePath(dir, isbn, ext);
        if (!p.isEmpty())
            QFile::remove(p);
    }
    // With the cache emptied, refreshThumbnail plans the cover afresh.
    refreshThumbnail();
}

// ---------------------------------------------------------------- pick lists, files, editor

void TfrmEntry::reference(const ReferenceButton &b)
{
    // Without the reference hook the pick lists do nothing.
    if (!m_hooks.reference)
        return;
    // The session decides which item and text narrow the list; the chosen value and its row go
    // back to the session through pick.
    const Narrowing n = m_entry.pickNarrowing(b);
    FocusReturn back(this);
    const std::optional<EntryHooks::Choice> c = m_hooks.reference(this, control(b.item), b.item, n.item, n.text);
    if (c)
        m_entry.pick(b, c->value, c->row);
}

void TfrmEntry::chooseFile(int item, const QString &filter)
{
    FocusReturn back(this);
    const QString f = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    // A cancelled dialog or a path that is not a file leaves the field alone; a new cover path
    // refreshes the view at once.
    if (!f.isEmpty() && QFileInfo(f).isFile()) {
        setItemText(item, QDir::toNativeSeparators(f));
        if (item == FrontCover)
            refreshThumbnail();
    }
}

void TfrmEntry::openDocument(const QString &text, bool rewriteLink)
{
    // Surrounding spaces are dropped; an empty field opens nothing.
    QString target = text.trimmed();
    if (target.isEmpty())
        return;
    const QString host = u"www.amazon.co.jp"_s;
    // With rewriting on, a plain-http link to that host becomes a product page link: a slash is
    // appended if missing, the last 11 characters are taken and their slashes removed, so a link
    // ending in /ABCDEFGHIJ yields the code ABCDEFGHIJ.
    if (rewriteLink && target.contains(u"http://"_s + host)) {
        QString t = target;
        if (!t.endsWith(QLatin1Char('/')))
            t += QLatin1Char('/');
        QString code = t.right(11);
        code.remove(QLatin1Char('/'));
        target = u"https://"_s + host + u"/dp/"_s + code + u"?tag=quillorb-22&linkCode=ogi&th=1&psc=1"_s;
    }
    // A configured opener program receives the target; otherwise text containing :// opens as a
    // URL and anything else as a local file.
    if (!m_outSoft.openApp.isEmpty()) {
        if (!QProcess::startDetached(m_outSoft.openApp, {target}))
            m_prompts.error(u"実行できません ("_s + QString::number(errno) + u")"_s);
        return;
    }
    const QUrl url = target.contains(u"://"_s) ? QUrl(target) : QUrl::fromLocalFile(target);
    QDesktopServices::openUrl(url);
}

void TfrmEntry::externalEdit(int item)
{
    // The configured editor path is tried first, then the environment; finding no editor ends here
    // with a message.
    const ExternalEditor editor = chooseExternalEditor(m_outSoft.edit, QProcessEnvironment::systemEnvironment());
    if (editor.kind == ExternalEditor::Kind::None) {
        m_prompts.error(u"外部エディタが見つかりません。\r\n"
                        u"登録画面設定の「外部エディタのパスを設定」でエディタを指定するか、"
                        u"環境変数 VISUAL または EDITOR を設定してください。"_s);
        return;
    }
    // One temporary file per item (item n uses temp_n.txt), written whole before the editor opens
    // it.
    const QString file = m_session.paths().tempDir + u"/temp_"_s + QString::number(item) + u".txt"_s;
    if (!writeFileAtomic(file, externalEditorFileBytes(itemText(item)))) {
        m_prompts.error(u"一時ファイルを書き込めません。\r\n"_s + QDir::toNativeSeparators(file));
        return;
    }
    // The note and the messages below leave the user in the field.
    FocusReturn back(this);
    // The error shows EACCES when the program exists as a file or on the search path, ENOENT
    // otherwise.
    auto cannotRun = [this](const QString &program) {
        // The system's number for the usual reasons: no such program, or not runnable.
        const QFileInfo info(program);
        const bool found = info.isFile() || !QStandardPaths::findExecutable(program).isEmpty();
        m_prompts.error(u"実行できません ("_s + QString::number(found ? EACCES : ENOENT) + u")\r\n"_s + program);
    };
    // The window waits for the editing, as the field is its work; a note
    // over it says so and lets the user come back without waiting.
    QMessageBox note(QMessageBox::Information, windowTitle(), QString(), QMessageBox::NoButton, this);
    note.setObjectName(u"EditorWait"_s);
    note.setTextFormat(Qt::PlainText);
    bool readBack = true;
    // The child's output and input are this process's own; it deletes itself when it finishes.
    if (editor.kind == ExternalEditor::Kind::Program) {
        // Inherits the terminal, if any, for an editor that runs in one.
        QProcess *p = new QProcess(qApp);
        p->setProgram(editor.program);
        p->setArguments(editor.arguments + QStringList{file});
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->setInputChannelMode(QProcess::ForwardedInputChannel);
        connect(p, &QProcess::finished, p, &QObject::deleteLater);
        p->start();
        // A failed start reports, frees the process and removes the temporary file.
        if (!p->waitForStarted()) {
            cannotRun(editor.program);
            delete p;
            QFile::remove(file);
            return;
        }
        // An editor that hands the file to a running copy returns at once.
        if (!p->waitForFinished(300)) {
            // Still running after 300 ms: the note waits until the editor's end closes it; its
            // button returns without waiting, and the file is read back in either case.
            note.setText(u"外部エディタで編集しています。\n"
                         u"エディタを終了すると、編集した内容がこの欄に入ります。"_s);
            QPushButton *leave = note.addButton(u"待たずに戻る"_s, QMessageBox::RejectRole);
            leave->setObjectName(u"btnEditorLeave"_s);
            connect(p, &QProcess::finished, &note, [&note] { note.done(QMessageBox::Accepted); });
            note.exec();
        }
    } else {
        // The desktop's opener returns at once and the editor's end is not
        // known here: the user says when the editing is saved.
        if (!QProcess::startDetached(editor.program, {file})) {
            cannotRun(editor.program);
            QFile::remove(file);
            return;
        }
        // Here the text is read back only when the done button is pressed; cancelling or closing
        // the note discards the edit.
        note.setText(u"テキストエディタで編集しています。\n"
                     u"編集した内容を保存してから「編集終了」を押してください。"_s);
        QPushButton *done = note.addButton(u"編集終了"_s, QMessageBox::AcceptRole);
        done->setObjectName(u"btnEditorDone"_s);
        note.addButton(u"キャンセル"_s, QMessageBox::RejectRole)->setObjectName(u"btnEditorCancel"_s);
        note.setDefaultButton(done);
        note.exec();
        readBack = note.clickedButton() == done;
    }
    // A missing or unreadable file leaves the field as it was; the temporary file is removed
    // whether or not it was read.
    if (readBack) {
        const FileBytes bytes = readFileBytes(file);
        if (bytes.ok() && bytes.exists)
            setItemText(item, externalEditorText(bytes.bytes));
    }
    QFile::remove(file);
}

// ---------------------------------------------------------------- input aids

void TfrmEntry::connectAids()
{
    // Buttons are found by object name; a name with no matching button is skipped without notice.
    auto button = [this](const QString &name) { return findChild<QPushButton *>(name); };
    auto on = [&](const QString &name, auto &&f) {
        if (QPushButton *b = button(name))
            connect(b, &QPushButton::clicked, this, f);
    };
    // Pick lists; the session knows their narrowing and companion fill.
    for (const ReferenceButton &b : referenceButtons()) {
        const ReferenceButton *rb = &b;
        on(QString::fromLatin1(b.button), [this, rb] { reference(*rb); });
    }
    // The menu editor gets the combo's current items and a caption from the item's name; the
    // drop-downs are refilled afterwards.
    on(u"BtnDetailsNote1Reference"_s, [this] {
        if (!m_hooks.listEdit)
            return;
        auto *c = qobject_cast<QComboBox *>(control(DetailsNote1));
        FocusReturn back(this);
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        m_hooks.listEdit(this, entryItemCaption(m_session.names(), DetailsNote1) + u"メニュー修正"_s, items);
        fillDropDowns();
    });

    // Files, links and the editor.
    on(u"btnSetImage"_s, [this] { chooseFile(FrontCover, kImageFilter); });
    on(u"BtnSetLink"_s, [this] { chooseFile(Link, kAllFilesFilter); });
    on(u"btnSetCavinet"_s, [this] { chooseFile(Cavinet, kAllFilesFilter); });
    on(u"btnSetNote1"_s, [this] { chooseFile(OtherNote1, kAllFilesFilter); });
    on(u"btnSetNote2"_s, [this] { chooseFile(OtherNote2, kAllFilesFilter); });
    // Link and cabinet paths may be rewritten as web links; the note paths open as typed.
    on(u"BtnOpenLink"_s, [this] { openDocument(itemText(Link), true); });
    on(u"btnOpenCavinet"_s, [this] { openDocument(itemText(Cavinet), true); });
    on(u"btnOpenNote1"_s, [this] { openDocument(itemText(OtherNote1), false); });
    on(u"btnOpenNote2"_s, [this] { openDocument(itemText(OtherNote2), false); });
    // Each editor button paired with the memo item whose text it edits.
    const std::pair<const char16_t *, int> editors[] = {{u"btnOtherAuthorEdit", OtherAuthor},
                                                        {u"btnBaseNote2Edit", BaseNote2},
                                                        {u"btnMemoEdit", Memo},
                                                        {u"btnDetailsNote2Edit", DetailsNote2},
                                                        {u"btnOtherNote3Edit", OtherNote3}};
    for (const auto &[name, item] : editors) {
        const int it = item;
        on(QString::fromUtf16(name), [this, it] { externalEdit(it); });
    }

    // Cover view.
    connect(m_cover, &CoverView::filesDropped, this, &TfrmEntry::dropImages);
    connect(m_cover, &CoverView::doubleClicked, this, &TfrmEntry::openCover);
    connect(m_cover, &CoverView::saveRequested, this, &TfrmEntry::saveCoverToDisk);
    connect(m_cover, &CoverView::reloadRequested, this, &TfrmEntry::reloadCover);
    // The cover view's menu is enabled only for an empty cover field or a web address.
    m_cover->setMenuEnabled([this] {
        const QString c = itemText(FrontCover);
        return c.isEmpty() || c.startsWith(u"http://") || c.startsWith(u"https://");
    });

    // Key filters, one-click aids and reading capture see the controls' events.
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        QWidget *w = it.value();
        // A combo's typing happens in its line edit, so the line edit is tagged with the item and
        // filtered as well.
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            c->lineEdit()->setProperty("entryItem", it.key());
            c->lineEdit()->installEventFilter(this);
        }
        w->setProperty("entryItem", it.key());
        w->installEventFilter(this);
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            const int item = it.key();
            // Year boxes take 4 characters, month and day boxes 2; filling the last one moves
            // focus on, e.g. from the year to the month after 4 digits.
            if (isDateYearItem(item))
                e->setMaxLength(4);
            else if (isDateMonthItem(item) || isDateDayItem(item))
                e->setMaxLength(2);
            if (isDatePart(item)) {
                // Auto-advance once a date part is complete.
                connect(e, &QLineEdit::textEdited, this, [this, e] {
                    // textEdited is not sent by setText, so only the user's typing advances, and
                    // the focus check ignores edits made elsewhere.
                    if (e->hasFocus() && e->text().size() >= e->maxLength())
                        focusNextChild();
                });
            }
        }
    }
    // Title and both authors feed their reading fields from the input method's commits.
    m_readingTarget.insert(control(Title), TitleKana);
    m_readingTarget.insert(control(Author1), Author1Kana);
    m_readingTarget.insert(control(Author2), Author2Kana);
    // Finishing an edit of the cover field redraws the thumbnail; Return in the code box starts a
    // lookup.
    connect(qobject_cast<QLineEdit *>(control(FrontCover)), &QLineEdit::editingFinished, this,
            &TfrmEntry::refreshThumbnail);
    connect(qobject_cast<QLineEdit *>(control(ISBN)), &QLineEdit::returnPressed, this,
            &TfrmEntry::BtnBaseNetSearchClick);
}

bool TfrmEntry::eventFilter(QObject *watched, QEvent *event)
{
    // Only objects tagged with an item by connectAids are handled here; others go straight to the
    // base filter.
    const QVariant itemProp = watched->property("entryItem");
    if (!itemProp.isValid())
        return QWidget::eventFilter(watched, event);
    const int item = itemProp.toInt();

    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(event);
        const QString text = k->text();
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        // F4 and Alt+Down open the field's pick list, as they open a drop-down.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        // KeypadModifier is masked off so Alt+Down on the number pad also counts; the first
        // reference button for the item opens its list and the key is consumed.
        if ((k->key() == Qt::Key_F4 && mods == Qt::NoModifier)
            || (k->key() == Qt::Key_Down && mods == Qt::AltModifier)) {
            for (const ReferenceButton &b : referenceButtons())
                if (b.item == item) {
                    reference(b);
                    return true;
                }
        }
        // In the code box * or + inserts X, so a check digit X can be typed from the number pad.
        if (item == ISBN && (text == u"*" || text == u"+")) {
            static_cast<QLineEdit *>(watched)->insert(u"X"_s);
            return true;
        }
        // Return in the classification box moves focus on and is not passed to the combo.
        if (item == KindCD && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            focusNextChild();
            return true;
        }
        if (ctrl || text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
            break; // backspace, Ctrl+C, Ctrl+V and the moving keys pass
        // Only the first character of the key's text is checked.
        const char16_t c = text.at(0).unicode();
        const bool digit = c >= u'0' && c <= u'9';
        bool refused = false;
        // Digit boxes take 0 to 9; year boxes also take H and S in either case; the classification
        // code takes ASCII letters and digits; every other item takes any character.
        if (isNumberBox(item))
            refused = !digit;
        else if (isDateYearItem(item))
            refused = !(digit || c == u'H' || c == u'h' || c == u'S' || c == u's');
        else if (item == KindCD)
            refused = !(digit || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
        // A refused character beeps and is swallowed.
        if (refused) {
            ErrorBeep();
            return true;
        }
        break;
    }
    case QEvent::InputMethod:
        // With kanaOutSet on, text committed in a title or author box goes to m_capture, and any
        // reading it returns is appended to the matching reading field; preedit text is passed on
        // as it changes.
        if (m_entry.defaults().kanaOutSet && m_readingTarget.contains(watched)) {
            auto *im = static_cast<QInputMethodEvent *>(event);
            if (!im->commitString().isEmpty()) {
                const QString reading = m_capture.commit(im->commitString());
                if (!reading.isEmpty()) {
                    const int target = m_readingTarget.value(watched);
                    setItemText(target, itemText(target) + reading);
                }
            }
            if (!im->preeditString().isEmpty())
                m_capture.preedit(im->preeditString());
        }
        break;
    case QEvent::FocusOut: {
        const EntryDefaults &d = m_entry.defaults();
        // Leaving a title or author box resets the reading capture so the next composition starts
        // afresh.
        if (m_readingTarget.contains(watched))
            m_capture.reset();
        // With detailsOutSet, leaving Price copies it to an empty purchase price, and leaving the
        // first-print day fills an empty edition and the empty edition date parts from the
        // first-print date.
        if (d.detailsOutSet) {
            if (item == Price && itemText(PurchasePrice).isEmpty())
                setItemText(PurchasePrice, itemText(Price));
            if (item == FirstD) {
                if (itemText(Edition).isEmpty()) {
                    const QString name = m_session.names().text(ItemNames::Details, 7);
                    // When details label 7 is 刷 the edition becomes 第1刷, otherwise 1 followed by
                    // the label.
                    setItemText(Edition, (name == u"刷" ? u"第1"_s : u"1"_s) + name);
                }
                for (int i = 0; i < 3; ++i)
                    if (itemText(EditionY + i).isEmpty())
                        setItemText(EditionY + i, itemText(FirstY + i));
            }
        }
        // With readOutSet, leaving any part of the read-end date while any part is filled sets the
        // read state to the configured text.
        if (d.readOutSet && item >= ReadEndY && item <= ReadEndD &&
            !(itemText(ReadEndY).isEmpty() && itemText(ReadEndM).isEmpty() && itemText(ReadEndD).isEmpty()))
            setItemText(Read, d.readOutSetTxt);
        // Leaving the classification box decodes it; leaving the title, subtitle, volume or first
        // author rebuilds the headings.
        if (item == KindCD)
            m_entry.decodeKindCode(true);
        if (item == Title || item == SubTitle || item == Volume || item == Author1)
            refreshHeading();
        break;
    }
    case QEvent::MouseButtonPress: {
        int year = 0;
        // A date part maps to its year item: month is year + 1 and day year + 2, so clicking
        // ScheduleM gives ScheduleY; other items give 0.
        if (isDatePart(item))
            year = isDateYearItem(item) ? item : isDateMonthItem(item) ? item - 1 : item - 2;
        // A click fills today into the schedule date with detailsOutSet, or into a date from LendY
        // onward in item order with otherOutSet (year != 0 keeps other items out), as a four-digit
        // year and two-digit month and day.
        const bool details = m_entry.defaults().detailsOutSet && year == ScheduleY;
        const bool other = m_entry.defaults().otherOutSet && year >= LendY && year != 0;
        if (details || other) {
            setItemText(year, today("yyyy"));
            setItemText(year + 1, today("MM"));
            setItemText(year + 2, today("dd"));
        }
        break;
    }
    default: break;
    }
    // Only refused or handled keys return true earlier; every other event still reaches the
    // control.
    return QWidget::eventFilter(watched, event);
}

} // namespace korvel
