/*
 * Builds the search page: a tab widget with a detail form (title, author, seven editable pick
 * lists, a date item with a start and end date, keywords with AND/OR) and a code-list tab, above
 * the result list and its toolbar. Labels follow the session's item names. The pick lists are
 * rebuilt from the session rows at construction, after each finished folder load, on each showing
 * of the page while the detail tab is current, and on each switch back to that tab. The search
 * buttons read the form into a SearchCriteria for the session's runSearch. The clear buttons empty
 * the fields, reset the sort marks and call clearSearch. An event filter remembers the purchase
 * pick while the date combo has focus, so that a later date choice can restore what the "発売済"
 * preset overwrote.
 */
#include "FindPage.h"
#include "FolderSession.h"
#include "ListViewPanel.h"
#include "RowListView.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

// Control names of the pick lists and their labels, in kSearchPickItems order.
constexpr const char *kPickNames[7] = {"comKindCD", "comKind", "comPublication", "comSize",
                                       "comPurachase", "comCavinet", "comRead"};
// Index i here and in kPickNames names the label and the combo for kSearchPickItems[i].
constexpr const char *kPickLabelNames[7] = {"lblFKindCD", "lblFKind", "lblFPublication", "lblFSize",
                                            "lblFPurchase", "lblFCavinet", "lblFRead"};

// Plain text format keeps markup in an item name from being rendered.
QLabel *label(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

FindPage::FindPage(FolderSession &session, QWidget *parent) : ListPage(session, ListKind::Find, parent)
{
    setObjectName(u"TabSheetFind"_s);
    m_sub = new QTabWidget(this);
    m_sub->setObjectName(u"PageControl1"_s);
    // The form scrolls sideways rather than holding the window wide.
    auto *detailScroll = new QScrollArea;
    detailScroll->setObjectName(u"ScrollDetailsFind"_s);
    detailScroll->setFrameShape(QFrame::NoFrame);
    detailScroll->setWidgetResizable(true);
    detailScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailScroll->setWidget(buildDetailPage());
    // The form's own height plus one scroll bar's extent, so the horizontal scroll bar that
    // appears on a narrow window never covers the form's last row.
    detailScroll->setMinimumHeight(m_detailPage->sizeHint().height()
                                   + detailScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_sub->addTab(detailScroll, u"詳細"_s);
    m_sub->addTab(buildCodeListPage(), u"ISBN"_s);
    m_sub->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    connect(m_sub, &QTabWidget::currentChanged, this, [this] {
        // Returning to the detail tab refills the labels and pick lists, because rows may have
        // changed while the code-list tab was shown.
        if (m_sub->currentIndex() == 0)
            prepareDetailPage();
    });
    connect(&session, &FolderSession::itemNamesChanged, this, &FindPage::applyItemNames);

    QToolBar *bar = pageToolBar("ToolBarFind", nullptr);
    toolAction(bar, "TBtnFindRevision", u"詳細表示"_s, this);
    toolAction(bar, "TBtnFindAllRevision", u"データ項目一括修正"_s, this);
    toolAction(bar, "TBtnFindDelete", u"詳細削除"_s, this);
    toolAction(bar, "TBtnExport", u"ｴｸｽﾎﾟｰﾄ"_s, this);
    toolAction(bar, "TBtnPrint", u"印刷"_s, this);
    bar->addSeparator();
    toolAction(bar, "TBtnFindIcnD", u"一覧"_s, this);
    toolAction(bar, "TBtnFindIcnG", u"サムネイル（大）"_s, this);
    toolAction(bar, "TBtnFindIcnM", u"サムネイル（小）"_s, this);
    toolAction(bar, "TBtnFindList", u"表示ｶｽﾀﾏｲｽﾞ"_s, this);
    toolAction(bar, "TBtnFindStop", u"中止"_s, this);

    place(m_sub, bar);
    // Labels and pick lists follow every load of a folder.
    connect(&m_session, &FolderSession::loadFinished, this, &FindPage::prepareDetailPage);
    prepareDetailPage();
}

QLineEdit *FindPage::dateField(const char *name, int maxLength)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    // Width is one '0' advance per allowed character plus one spare, plus 12 pixels; a four-digit
    // year field gets five advances plus 12.
    e->setFixedWidth(fontMetrics().horizontalAdvance(u'0') * (maxLength + 1) + 12);
    e->setAlignment(Qt::AlignCenter);
    // A full field hands the focus on, as the Tab key would.
    connect(e, &QLineEdit::textChanged, this, [this, e, maxLength](const QString &t) {
        // textChanged also fires on programmatic setText; the focus check keeps a filled-in preset
        // from moving the focus.
        if (e->hasFocus() && t.size() >= maxLength)
            focusNextChild();
    });
    return e;
}

QWidget *FindPage::buildDetailPage()
{
    m_detailPage = new QWidget;
    m_detailPage->setObjectName(u"TabSheetDetailsFind"_s);
    auto *g = new QGridLayout(m_detailPage);
    g->setContentsMargins(6, 6, 6, 6);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);

    m_lblTitle = label("lblFTitle", m_detailPage);
    m_title = new QLineEdit;
    m_title->setObjectName(u"txtTitle"_s);
    m_lblAuthor = label("lblFAuthor", m_detailPage);
    m_author = new QLineEdit;
    m_author->setObjectName(u"txtAuthor"_s);
    m_otherAuthor = new QCheckBox;
    m_otherAuthor->setObjectName(u"chkOtherAuthor"_s);
    for (int i = 0; i < 7; ++i) {
        m_pickLabels[size_t(i)] = label(kPickLabelNames[i], m_detailPage);
        auto *c = new QComboBox;
        c->setObjectName(QLatin1String(kPickNames[i]));
        c->setEditable(true); // typed text is accepted as well
        // NoInsert leaves typed text in the edit field without adding it to the list, so the list
        // holds only the values prepareDetailPage builds.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumContentsLength(6);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_picks[size_t(i)] = c;
    }

    // Row 0: title, author, other authors.
    g->addWidget(m_lblTitle, 0, 0);
    g->addWidget(m_title, 0, 1, 1, 3);
    g->addWidget(m_lblAuthor, 0, 4);
    g->addWidget(m_author, 0, 5, 1, 2);
    g->addWidget(m_otherAuthor, 0, 7);
    // Rows 1 and 2: the pick lists, four and three.
    for (int i = 0; i < 7; ++i) {
        // Four per row: i = 0..3 go to row 1 in columns 0, 2, 4, 6, and i = 4..6 go to row 2 in
        // columns 0, 2, 4, each label left of its combo.
        const int row = 1 + i / 4, col = (i % 4) * 2;
        g->addWidget(m_pickLabels[size_t(i)], row, col);
        g->addWidget(m_picks[size_t(i)], row, col + 1);
    }

    // Row 3: the date item and its range.
    auto *lblDate = label("lblFDate", m_detailPage);
    lblDate->setText(u"日付"_s);
    m_dateSelect = new QComboBox;
    m_dateSelect->setObjectName(u"comDateSelect"_s);
    // The filter watches this combo's focus to remember and forget the purchase pick.
    m_dateSelect->installEventFilter(this);
    connect(m_dateSelect, &QComboBox::currentIndexChanged, this, &FindPage::comDateSelectChange);
    const char *names[6] = {"txtStartYear", "txtStartMonth", "txtstartDay", "txtEndYear", "txtEndMonth", "txtEndDay"};
    auto *range = new QHBoxLayout;
    range->setSpacing(2);
    range->addWidget(m_dateSelect);
    range->addSpacing(6);
    for (int i = 0; i < 6; ++i) {
        // Fields 0 and 3 are years of four digits, and the others are months and days of two. A
        // "/" follows each year and month field, " ～ " follows the start day, and nothing follows
        // the end day.
        m_date[size_t(i)] = dateField(names[i], i % 3 == 0 ? 4 : 2);
        range->addWidget(m_date[size_t(i)]);
        if (i % 3 != 2)
            range->addWidget(new QLabel(u"/"_s));
        else if (i == 2)
            range->addWidget(new QLabel(u" ～ "_s));
    }
    range->addStretch();
    g->addWidget(lblDate, 3, 0);
    g->addLayout(range, 3, 1, 1, 7);

    // Row 4: keywords, AND/OR, the notes and the buttons.
    auto *lblKeyword = label("lblFKeyword", m_detailPage);
    lblKeyword->setText(u"キーワード"_s);
    m_keywords = new QLineEdit;
    m_keywords->setObjectName(u"txtAllKeyword"_s);
    m_keywords->setPlaceholderText(u"空白で区切って複数指定"_s);
    m_and = new QRadioButton(u"AND"_s);
    m_and->setObjectName(u"rdoAND"_s);
    m_and->setChecked(true);
    m_or = new QRadioButton(u"OR"_s);
    m_or->setObjectName(u"rdoOR"_s);
    auto *mode = new QHBoxLayout;
    mode->addWidget(m_and);
    mode->addWidget(m_or);
    mode->addStretch();
    g->addWidget(lblKeyword, 4, 0);
    g->addWidget(m_keywords, 4, 1, 1, 3);
    g->addLayout(mode, 4, 4, 1, 2);

    auto *notes = new QLabel(u"半角・全角区別あり\n大文字・小文字の区別なし"_s);
    notes->setObjectName(u"lblFNote"_s);
    m_findDetails = new QPushButton(u"検索(&F)"_s);
    m_findDetails->setObjectName(u"btnFindDetails"_s);
    m_findDetails->setDefault(true);
    m_clearDetails = new QPushButton(u"クリア(&C)"_s);
    m_clearDetails->setObjectName(u"btnFindClear"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(notes);
    buttons->addStretch();
    buttons->addWidget(m_findDetails);
    buttons->addWidget(m_clearDetails);
    g->addLayout(buttons, 4, 6, 1, 2);
    // Only the field columns stretch, so the labels in the even columns keep their natural width.
    for (int c : {1, 3, 5, 7})
        g->setColumnStretch(c, 1);

    connect(m_findDetails, &QPushButton::clicked, this, &FindPage::btnFindDetailsClick);
    connect(m_clearDetails, &QPushButton::clicked, this, &FindPage::btnFindClearClick);
    // Enter in any field of the form searches.
    for (QLineEdit *e : m_detailPage->findChildren<QLineEdit *>())
        connect(e, &QLineEdit::returnPressed, this, &FindPage::btnFindDetailsClick);
    return m_detailPage;
}

QWidget *FindPage::buildCodeListPage()
{
    m_codePage = new QWidget;
    m_codePage->setObjectName(u"TabSheetISBNFind"_s);
    m_lblISBN = label("lblISBNFind", m_codePage);
    m_lblISBN->setFrameShape(QFrame::StyledPanel);
    m_lblISBN->setAlignment(Qt::AlignCenter);
    m_codes = new QPlainTextEdit;
    m_codes->setObjectName(u"txtISBNs"_s);
    m_codes->setPlaceholderText(u"1行に1つずつ入力"_s);
    m_codes->installEventFilter(this);
    m_findCodes = new QPushButton(u"検索(&F)"_s);
    m_findCodes->setObjectName(u"btnFindISBN"_s);
    m_clearCodes = new QPushButton(u"クリア(&C)"_s);
    m_clearCodes->setObjectName(u"btnFindISBNClear"_s);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_findCodes);
    buttons->addWidget(m_clearCodes);
    buttons->addStretch();
    auto *row = new QHBoxLayout;
    row->addWidget(m_codes, 1);
    row->addLayout(buttons);
    auto *l = new QVBoxLayout(m_codePage);
    l->setContentsMargins(6, 6, 6, 6);
    l->addWidget(m_lblISBN);
    l->addLayout(row, 1);
    connect(m_findCodes, &QPushButton::clicked, this, &FindPage::btnFindISBNClick);
    connect(m_clearCodes, &QPushButton::clicked, this, &FindPage::btnFindISBNClearClick);
    return m_codePage;
}

// Called on construction (through prepareDetailPage) and whenever the session's item names change,
// so every caption follows the current names.
void FindPage::applyItemNames()
{
    const ItemNames &n = m_session.names();
    m_lblTitle->setText(n.itemName(Title));
    // Each '1' is removed from Author1's item name, so a name ending in "1" labels the single
    // author field without the number.
    m_lblAuthor->setText(n.itemName(Author1).remove(u'1'));
    m_otherAuthor->setText(n.itemName(OtherAuthor) + u"も含む"_s);
    for (int i = 0; i < 7; ++i)
        m_pickLabels[size_t(i)]->setText(n.itemName(kSearchPickItems[size_t(i)]));
    // The code-list tab and its caption both take the ISBN item's current name.
    m_sub->setTabText(m_sub->indexOf(m_codePage), n.itemName(ISBN));
    m_lblISBN->setText(n.itemName(ISBN));
}

void FindPage::prepareDetailPage()
{
    applyItemNames();
    const ItemNames &n = m_session.names();

    // Pick lists: purchase and read state start from their two states, the
    // classification from nothing; the others keep what they have listed.
    std::array<QStringList, 7> entries;
    std::array<QSet<QString>, 7> seen;
    for (int i = 0; i < 7; ++i) {
        QComboBox *c = m_picks[size_t(i)];
        const int item = kSearchPickItems[size_t(i)];
        // Purchase and read always offer their two fixed states, Kind starts empty and lists only
        // values found in the rows, and the other lists keep what they already hold, so values
        // from earlier loads stay offered.
        if (item == Purachase)
            entries[size_t(i)] = {u"購入"_s, u"未購入"_s};
        else if (item == Read)
            entries[size_t(i)] = {u"既読"_s, u"未読"_s};
        else if (item != Kind)
            for (int k = 0; k < c->count(); ++k)
                entries[size_t(i)] << c->itemText(k);
        for (const QString &e : entries[size_t(i)])
            seen[size_t(i)].insert(e);
    }
    for (const TBase &row : m_session.rows())
        for (int i = 0; i < 7; ++i) {
            // Every non-empty row value not yet seen is appended once; the sets keep duplicates
            // out whatever order the rows come in.
            const QStringView v = row.item(kSearchPickItems[size_t(i)]);
            if (v.isEmpty())
                continue;
            const QString s = v.toString();
            if (!seen[size_t(i)].contains(s)) {
                seen[size_t(i)].insert(s);
                entries[size_t(i)] << s;
            }
        }
    for (int i = 0; i < 7; ++i) {
        QComboBox *c = m_picks[size_t(i)];
        // The typed or chosen text is saved before the list is replaced. Signals are blocked while
        // clearing, and with no index selected the saved text is put back as edit text even when
        // it is no longer in the list.
        const QString text = c->currentText();
        // Sorting happens after all values are gathered, so the two fixed states sort among any
        // others a row holds.
        entries[size_t(i)].sort();
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(entries[size_t(i)]);
        c->setCurrentIndex(-1);
        c->setEditText(text);
    }

    // The date choice is kept by position, and the blocker keeps the refill from running
    // comDateSelectChange and overwriting the date fields.
    const int chosen = m_dateSelect->currentIndex();
    const QSignalBlocker block(m_dateSelect);
    m_dateSelect->clear();
    for (const DateChoice &d : SearchDateChoices(n))
        m_dateSelect->addItem(d.caption, d.yearItem);
    m_dateSelect->setCurrentIndex(chosen);
}

SearchCriteria FindPage::detailCriteria() const
{
    SearchCriteria c;
    c.orMode = m_or->isChecked();
    c.title = m_title->text();
    c.author = m_author->text();
    c.otherAuthors = m_otherAuthor->isChecked();
    for (int i = 0; i < 7; ++i)
        c.setPick(kSearchPickItems[size_t(i)], m_picks[size_t(i)]->currentText());
    // With no date choice, dateItem keeps SearchCriteria's default.
    if (m_dateSelect->currentIndex() >= 0)
        c.dateItem = m_dateSelect->currentData().toInt();
    // The comma operator makes these three sequential assignments.
    c.startY = m_date[0]->text(), c.startM = m_date[1]->text(), c.startD = m_date[2]->text();
    c.endY = m_date[3]->text(), c.endM = m_date[4]->text(), c.endD = m_date[5]->text();
    c.keywords = m_keywords->text();
    return c;
}

SearchCriteria FindPage::codeListCriteria() const
{
    SearchCriteria c;
    c.codeList = true;
    // One code a line; a last line break adds no empty line.
    QString text = m_codes->toPlainText();
    // "a\nb\n" gives ["a", "b"], while an empty box still gives one empty string.
    if (text.endsWith(u'\n'))
        text.chop(1);
    c.codes = text.split(u'\n');
    return c;
}

void FindPage::btnFindDetailsClick()
{
    m_session.setRowCommandsFor(std::nullopt);
    m_session.runSearch(detailCriteria());
}

void FindPage::btnFindISBNClick()
{
    // While the thumbnails of the result are made the button is held off
    // by the command states.
    m_session.setRowCommandsFor(std::nullopt);
    m_session.runSearch(codeListCriteria());
}

void FindPage::btnFindClearClick()
{
    // The sort marks are reset with the results they applied to.
    panel()->resetColumnSortState();
    m_title->clear();
    m_author->clear();
    for (QComboBox *c : m_picks) {
        c->setCurrentIndex(-1);
        c->clearEditText();
    }
    for (QLineEdit *e : m_date)
        e->clear();
    m_keywords->clear();
    m_otherAuthor->setChecked(false);
    {
        // Blocked so that clearing the choice does not run comDateSelectChange, which would refill
        // the date fields just emptied or restore a purchase text.
        const QSignalBlocker block(m_dateSelect);
        m_dateSelect->setCurrentIndex(-1);
    }
    m_session.setRowCommandsFor(std::nullopt);
    m_session.clearSearch();
}

void FindPage::btnFindISBNClearClick()
{
    m_codes->clear();
    panel()->resetColumnSortState();
    m_session.setRowCommandsFor(std::nullopt);
    m_session.clearSearch();
}

void FindPage::runCodeListSearch(const QString &codes)
{
    // Clicking the button sends an external request through the same path as a user's search.
    m_codes->setPlainText(codes);
    m_sub->setCurrentWidget(m_codePage);
    m_findCodes->click();
}

void FindPage::comDateSelectChange(int index)
{
    // Index 4 is "comPurachase" in kPickNames order.
    QComboBox *purchase = m_picks[4];
    if (index == 0) {
        // "発売済": released during the last ten years and not bought.
        const DatePreset p = ReleasedPreset(QDate::currentDate());
        // Start and end year, month and day in the same order as m_date, so texts[i] fills field
        // i.
        const QString texts[6] = {p.startY, p.startM, p.startD, p.endY, p.endM, p.endD};
        for (int i = 0; i < 6; ++i) {
            // Blocked so that filling the fields does not set off their auto-advance of focus.
            const QSignalBlocker block(m_date[size_t(i)]);
            m_date[size_t(i)]->setText(texts[i]);
        }
        // When "未購入" is not listed, findText gives -1 and the edit text alone carries the value.
        purchase->setCurrentIndex(purchase->findText(u"未購入"_s));
        purchase->setEditText(u"未購入"_s);
    } else if (index > 0 && m_rememberedPurchase) {
        // Any other date choice puts back the purchase text remembered on focus-in, undoing the
        // preset's "未購入".
        purchase->setEditText(*m_rememberedPurchase);
    }
}

void FindPage::showEvent(QShowEvent *event)
{
    // TabSheetDetailsFindShow: rows may have changed since the last showing.
    if (m_sub->currentIndex() == 0)
        prepareDetailPage();
    ListPage::showEvent(event);
}

bool FindPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dateSelect) {
        // Focus-in records the purchase pick. A focus-out forgets it only while the drop-down list
        // is closed, since opening the list can take the focus without leaving the combo.
        if (event->type() == QEvent::FocusIn)
            m_rememberedPurchase = m_picks[4]->currentText();
        else if (event->type() == QEvent::FocusOut && !m_dateSelect->view()->isVisible())
            m_rememberedPurchase.reset();
    } else if (watched == m_codes && event->type() == QEvent::KeyPress) {
        // "*" and "+" are typed as the check character X of an ISBN-10.
        auto *k = static_cast<QKeyEvent *>(event);
        // Returning true keeps the "*" or "+" itself out of the text.
        if (k->text() == u"*" || k->text() == u"+") {
            m_codes->insertPlainText(u"X"_s);
            return true;
        }
    }
    // Every other event, and every key that is not "*" or "+", goes on to the base filter.
    return ListPage::eventFilter(watched, event);
}

} // namespace korvel
