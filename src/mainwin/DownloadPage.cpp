#include "DownloadPage.h"
#include "TfrmScan.h"
#include "ErrorBeep.h"
#include "FolderSession.h"
#include "ListViewPanel.h"
#include "PluginHost.h"
#include "RowListView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel *label(const QString &text, QWidget *parent, const char *name = nullptr)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

// Alt+letter while the page is shown presses the page's button of that
// letter, ahead of a menu of the menu bar with the same letter: "検索(&F)"
// starts the run instead of opening "ファイル(&F)". A button that is hidden
// (the other sheet's) or disabled leaves the key to the menu bar.
class PageMnemonics : public QObject {
public:
    explicit PageMnemonics(QWidget *page) : QObject(page), m_page(page) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() != Qt::AltModifier || !m_page->isVisible())
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        // The menu bar's own keyboard handling (Alt pressed alone, an open
        // menu) and other windows keep their keys.
        if (!w || w->window() != m_page->window() || qobject_cast<QMenuBar *>(w) || qobject_cast<QMenu *>(w))
            return false;
        QAbstractButton *button = buttonFor(key->key());
        if (!button)
            return false;
        // Accepting the override keeps the key from the shortcuts; the key
        // press that follows presses the button.
        if (type == QEvent::ShortcutOverride)
            key->accept();
        else
            button->animateClick();
        return true;
    }

private:
    QAbstractButton *buttonFor(int key) const
    {
        const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
        for (QAbstractButton *b : m_page->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == wanted)
                return b;
        return nullptr;
    }

    QWidget *m_page;
};

} // namespace

DownloadPage::DownloadPage(FolderSession &session, QWidget *parent) : ListPage(session, ListKind::Download, parent)
{
    setObjectName(u"TabSheetDownload"_s);
    m_sheets = new QTabWidget(this);
    m_sheets->setObjectName(u"PageControlDownload"_s);

    // "ISBN検索": the code list, one code a line, and its buttons.
    auto *codes = new QWidget;
    codes->setObjectName(u"TabSheetDLISBN"_s);
    m_codes = new QPlainTextEdit(codes);
    m_codes->setObjectName(u"txtISBNLump"_s);
    m_codes->setAttribute(Qt::WA_InputMethodEnabled, false); // codes only
    m_codes->setTabChangesFocus(true);
    m_codes->installEventFilter(this);
    auto *memoBox = new QVBoxLayout;
    memoBox->setSpacing(2);
    memoBox->addWidget(label(u"ISBN or JANコード上下"_s, codes));
    memoBox->addWidget(m_codes, 1);
    // The codes the last run set apart as not valid, beside the list (shown
    // only when there are some), so they are neither lost nor asked again.
    m_invalidBox = new QWidget(codes);
    auto *invalidLayout = new QVBoxLayout(m_invalidBox);
    invalidLayout->setContentsMargins(0, 0, 0, 0);
    invalidLayout->setSpacing(2);
    invalidLayout->addWidget(label(u"正しくないコード（検索していません）"_s, m_invalidBox, "lblISBNInvalid"));
    m_invalid = new QPlainTextEdit(m_invalidBox);
    m_invalid->setObjectName(u"txtISBNInvalid"_s);
    m_invalid->setReadOnly(true);
    m_invalid->setTabChangesFocus(true);
    invalidLayout->addWidget(m_invalid, 1);
    m_invalidBox->setVisible(false);
    m_btnSearch = button("BtnDLISBN", u"検索(&F)"_s, codes);
    m_btnSearch->setDefault(true);
    m_btnSave = button("BtnDLSave", u"登録(&S)"_s, codes);
    m_btnCancel = button("BtnDLCancel", u"中止(&X)"_s, codes);
    m_btnSet = button("BtnISBNSearchSet", u"設定"_s, codes);
    m_btnSet->setToolTip(u"ｲﾝﾀｰﾈｯﾄﾃﾞｰﾀ取得設定"_s);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {m_btnSearch, m_btnSave, m_btnCancel})
        buttons->addWidget(b);
    // Each book the camera reads is added to the code list.
    QPushButton *scanButton = scan::addScanButton(
        codes, [this](const QString &code) { m_codes->appendPlainText(code); }, scan::ScanMode::Bulk,
        m_session.programIni());
    scanButton->setText(u"カメラで読み取り"_s);
    buttons->addWidget(scanButton);
    buttons->addStretch();
    buttons->addWidget(m_btnSet);
    auto *cl = new QHBoxLayout(codes);
    cl->setContentsMargins(4, 4, 4, 4);
    cl->addLayout(memoBox, 2);
    cl->addWidget(m_invalidBox, 1);
    cl->addLayout(buttons);
    m_sheets->addTab(codes, u"ISBN検索"_s);

    // "ISBN取得": the acquire search. Its tab is not shown; the sheet and
    // its handlers are there for the plug-ins and settings that use it.
    auto *acquire = new QWidget;
    acquire->setObjectName(u"TabSheetDLISBNSearch"_s);
    auto *grid = new QGridLayout(acquire);
    grid->setContentsMargins(4, 4, 4, 4);
    m_word = new QRadioButton(u"ワード検索"_s, acquire);
    m_word->setObjectName(u"rbtnDLISBNSearchWord"_s);
    m_word->setChecked(true);
    m_new = new QRadioButton(u"新巻発売検索"_s, acquire);
    m_new->setObjectName(u"rbtnDLISNBSearchNew"_s);
    grid->addWidget(m_word, 0, 0, 1, 2);
    for (int i = 0; i < 3; ++i) {
        m_findLabel[i] = label(QString(), acquire, QByteArray("lblFind" + QByteArray::number(i + 1)).constData());
        m_find[i] = new QLineEdit(acquire);
        m_find[i]->setObjectName(u"txtFind"_s + QString::number(i + 1));
        grid->addWidget(m_findLabel[i], i + 1, 0);
        grid->addWidget(m_find[i], i + 1, 1, 1, 3);
    }
    m_find[0]->setToolTip(u"共通タイトルも含みます"_s);
    grid->addWidget(m_new, 4, 0, 1, 2);
    m_year = new QLineEdit(acquire);
    m_year->setObjectName(u"txtNowYear"_s);
    m_year->setMaxLength(4);
    m_month = new QLineEdit(acquire);
    m_month->setObjectName(u"txtNowMonth"_s);
    m_month->setMaxLength(2);
    for (QLineEdit *e : {m_year, m_month}) {
        e->setFixedWidth(e == m_year ? 56 : 36);
        e->installEventFilter(this);
    }
    auto *when = new QHBoxLayout;
    when->addWidget(m_year);
    when->addWidget(label(u"年"_s, acquire));
    when->addWidget(m_month);
    when->addWidget(label(u"月"_s, acquire));
    when->addWidget(label(u"以降に発売予定の書籍"_s, acquire));
    when->addStretch();
    grid->addLayout(when, 5, 0, 1, 4);
    m_btnAcquire = button("BtnDLISBNSearch", u"検索(&F)"_s, acquire);
    m_btnClear = button("BtnDLISBNCrear", u"クリア(&C)"_s, acquire);
    grid->addWidget(m_btnAcquire, 1, 4);
    grid->addWidget(m_btnClear, 2, 4);
    grid->setColumnStretch(3, 1);
    const int acquireIndex = m_sheets->addTab(acquire, u"ISBN取得"_s);
    m_sheets->setTabVisible(acquireIndex, false);
    m_sheets->setMaximumHeight(190);
    searchKindChanged();
    setNowYearMonth(QDate::currentDate());

    QToolBar *bar = pageToolBar("ToolBarDownload", nullptr);
    toolAction(bar, "TBtnDLRevision", u"詳細表示"_s, this);
    toolAction(bar, "TBtnDLAllRevision", u"詳細項目一括修正"_s, this);
    toolAction(bar, "TBtnDLDelete", u"詳細削除"_s, this);
    bar->addSeparator();
    // The progress bar with its count centred over it.
    auto *progress = new QWidget(bar);
    auto *pl = new QGridLayout(progress);
    pl->setContentsMargins(4, 2, 4, 2);
    m_bar = new QProgressBar(progress);
    m_bar->setObjectName(u"ProgressBarDownload"_s);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(160);
    QPalette pal = m_bar->palette();
    pal.setColor(QPalette::Highlight, QColor(166, 166, 255));
    m_bar->setPalette(pal);
    m_count = new QLabel(progress);
    m_count->setObjectName(u"lblCountDownload"_s);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setAttribute(Qt::WA_TransparentForMouseEvents);
    pl->addWidget(m_bar, 0, 0);
    pl->addWidget(m_count, 0, 0);
    bar->addWidget(progress);
    toolAction(bar, "TBtnDownloadStop", u"中止"_s, this);
    m_message = new QLabel(bar);
    m_message->setObjectName(u"lblMessageDLL01"_s);
    m_message->setMinimumWidth(200);
    bar->addWidget(m_message);

    place(m_sheets, bar);
    new PageMnemonics(this);
    // Delete deletes the selected candidates; Enter opens the entry window
    // (the entry window host watches that key).
    panel()->table()->installEventFilter(this);
}

void DownloadPage::attach(BulkRegistration &bulk, std::function<void()> openSettings)
{
    m_bulk = &bulk;
    bulk.setCodeList([this] { return m_codes->toPlainText(); },
                     [this](const QString &text) {
                         // Keeps the view where it was when codes leave the top.
                         m_codes->setPlainText(text);
                     });
    connect(m_btnSearch, &QPushButton::clicked, this, [this] { m_bulk->start(); });
    connect(m_btnSave, &QPushButton::clicked, this, [this] { m_bulk->registerRows(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
        // The sort marks go with the candidates (kept when they are kept).
        if (m_bulk->cancelAfterAsking())
            panel()->resetColumnSortState();
    });
    connect(m_btnSet, &QPushButton::clicked, this, [this, openSettings] {
        if (openSettings)
            openSettings();
        TabSheetDownloadShow();
    });
    connect(findChild<QAction *>(commandObjectName(Command::BulkStopTool)), &QAction::triggered, this, [this] { m_bulk->stop(); });
    // "詳細削除" of this list is the main window's deletion (one command for
    // every list); "再ISBN検索" is this page's.
    connect(findChild<QAction *>(commandObjectName(Command::CandidateLookUpAgainPopup)), &QAction::triggered, this, [this] { reIsbnCommand(); });
    connect(&bulk, &BulkRegistration::stateChanged, this, &DownloadPage::stateChanged);
    connect(&bulk, &BulkRegistration::statusTextChanged, m_message, [this](const QString &text) {
        // The whole text on hovering when the toolbar cuts it.
        m_message->setText(text);
        m_message->setToolTip(text.trimmed());
    });
    connect(&bulk, &BulkRegistration::summaryChanged, this, &DownloadPage::showSummary);
    connect(&bulk, &BulkRegistration::progressChanged, this, &DownloadPage::MainWaitBarDownloadView);
    connect(m_word, &QRadioButton::toggled, this, &DownloadPage::searchKindChanged);
    connect(m_btnAcquire, &QPushButton::clicked, this, &DownloadPage::startAcquire);
    connect(m_btnClear, &QPushButton::clicked, this, [this] {
        for (QLineEdit *e : m_find)
            e->clear();
        m_message->clear();
        m_message->setToolTip(QString());
        m_bar->setValue(0);
        m_count->clear();
    });
    connect(m_year, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t.size() == 4 && m_year->hasFocus())
            focusNextChild();
    });
    stateChanged(bulk.state());
}

void DownloadPage::stateChanged(BulkRegistration::State state)
{
    // The buttons follow the run through the main window's command states.
    if (state == BulkRegistration::State::Idle) {
        m_message->clear();
        m_message->setToolTip(QString());
    }
    // New candidates come in file order (download sort key 0).
    if (state == BulkRegistration::State::Pending)
        panel()->resetColumnSortState();
}

void DownloadPage::showSummary(const BulkSummary &summary)
{
    m_invalid->setPlainText(summary.invalid.join(u'\n'));
    m_invalidBox->setVisible(!summary.invalid.isEmpty());
}

void DownloadPage::reIsbnCommand()
{
    if (m_bulk)
        m_bulk->reISBN(panel()->selectedRowNumbers());
}

void DownloadPage::showCodeSheet()
{
    if (QWidget *sheet = m_sheets->findChild<QWidget *>(u"TabSheetDLISBN"_s))
        m_sheets->setCurrentWidget(sheet);
}

void DownloadPage::TabSheetDownloadShow()
{
    const PluginChoice addIsbn = readLookupChoices(m_session.dataDir()).addISBN;
    const PluginOptions o =
        readPluginOptions(m_session.pluginDir() + u"/"_s + platformLibraryName(addIsbn.file));
    m_findLabel[0]->setText(o.name1);
    m_findLabel[1]->setText(o.name2);
    m_findLabel[2]->setText(o.name3);
}

void DownloadPage::showEvent(QShowEvent *e)
{
    ListPage::showEvent(e);
    TabSheetDownloadShow();
}

void DownloadPage::MainWaitBarDownloadView(int position, int max)
{
    if (position == 0 && max == 0) {
        m_bar->setValue(0);
        m_count->clear();
        return;
    }
    m_bar->setValue(max > 0 ? int(qint64(position) * 100 / max) : 0);
    m_count->setText(QString::number(position) + u'/' + QString::number(max));
}

void DownloadPage::setNowYearMonth(const QDate &today)
{
    m_year->setText(QString::number(today.year()));
    m_month->setText(QString::number(today.month()));
}

void DownloadPage::searchKindChanged()
{
    const bool word = m_word->isChecked();
    for (QLineEdit *e : m_find)
        e->setEnabled(word);
    m_year->setEnabled(!word);
    m_month->setEnabled(!word);
}

void DownloadPage::startAcquire()
{
    if (!m_bulk)
        return;
    AcquireRequest r;
    r.wordSearch = m_word->isChecked();
    r.find1 = m_find[0]->text();
    r.find2 = m_find[1]->text();
    r.find3 = m_find[2]->text();
    r.year = m_year->text();
    r.month = m_month->text();
    m_bulk->startAcquire(r);
}

bool DownloadPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return ListPage::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_codes) {
        // The check digit X from the numeric keypad's "*" or "+".
        if (key->text() == u"*"_s || key->text() == u"+"_s) {
            m_codes->insertPlainText(u"X"_s);
            return true;
        }
    } else if (watched == m_year || watched == m_month) {
        const bool copyPaste = key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste);
        const QString t = key->text();
        const bool digit = t.size() == 1 && t[0] >= u'0' && t[0] <= u'9';
        const bool editing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Tab
            || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right
            || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Home || key->key() == Qt::Key_End;
        if (!digit && !copyPaste && !editing && !t.isEmpty()) {
            ErrorBeep();
            return true;
        }
    } else if (watched == panel()->table() && key->key() == Qt::Key_Delete && m_bulk) {
        // The Delete key is "詳細削除" of this list.
        if (QAction *del = findChild<QAction *>(commandObjectName(Command::CandidateDeleteTool)); del && del->isEnabled())
            del->trigger();
        return true;
    }
    return ListPage::eventFilter(watched, event);
}

} // namespace korvel
