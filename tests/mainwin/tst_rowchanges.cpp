// Bulk revision, deletion and undo on a real folder through the session,
// without windows: rows gathered from each list, renumbering and the
// search run again, the undo copy, and refused writes.
#include "FolderSession.h"
#include "MainTestRows.h"
#include "RecordingPrompts.h"
#include "RowChanges.h"
#include "Settings.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvel;
using korvel::test::RecordingPrompts;
using korvel::test::RowSpec;

// Registers std::optional<ListKind> with Qt's meta-type system so that QTest::addColumn and QFETCH
// can carry it through a QVariant in the data-driven test.
Q_DECLARE_METATYPE(std::optional<korvel::ListKind>)

namespace {

// Pairs an item number with its display name from ItemNames, the form ReviseRows and
// SwapPartnerChoices take for both the first and the second item.
RevisionChoice choice(int item) { return {ItemNames().itemName(item), item}; }

// Builds a request that sets one item to one value; swap and second are left as the
// RevisionRequest defaults, and the swap tests fill them in afterwards.
RevisionRequest revise(int item, const QString &value)
{
    RevisionRequest r;
    r.first = choice(item);
    r.value = value;
    return r;
}

// Gathers one item's text from every row, in row order, so memory and file, or two row sets, can
// be compared with a single QCOMPARE.
QStringList column(const Rows &rows, int item)
{
    QStringList l;
    for (const TBase &r : rows)
        l << r.itemString(item);
    return l;
}

} // namespace

// Each slot opens a fresh folder through open(); init() replaces the temporary home and the
// recorded prompts before every test function, so no state carries over.
class TstRowChanges : public QObject {
    Q_OBJECT
private slots:
    void init();
    void revisionGathersRowsFromEachList_data();
    void revisionGathersRowsFromEachList();
    void revisionChecksAndConfirmation();
    void RevisionDateIsReadByItsSeparators();
    void swapExchangesDatesWithDatesOnly();
    void deletionRenumbersTheSearchList();
    void titleDeletionTakesEveryVolume();
    void deletionFromTheDownloadListRebuildsIt();
    void undoRestoresTheCopyOnce();
    void CancellingUndoConfirmationKeepsUndo();
    void UndoNeverTouchesPendingCandidates();
    void RefusedChangeLeavesListsAsTheyWere();
    void searchListIsWrittenForPlugins();

private:
    // Returns null if writing the rows or the list settings fails, which is why every test
    // QVERIFYs the result before using it.
    std::unique_ptr<FolderSession> open(const QList<RowSpec> &rows);
    QString dataDir() const { return m_home->filePath(QStringLiteral("data")); }
    // Alpha 1-3 (甲), Beta 1-2 (乙), Gamma 1 (丙).
    QList<RowSpec> sixRows() const
    {
        // Row indexes follow this order: Alpha 1-3 are rows 0-2, Beta 1-2 are rows 3-4 and Gamma
        // is row 5; the fourth field is the price, read back as 100..600 in the revision checks.
        return {{"Alpha", "1", "甲", "100", "8"}, {"Alpha", "2", "甲", "200", "8"}, {"Alpha", "3", "甲", "300", "8"},
                {"Beta", "1", "乙", "400", "8"},  {"Beta", "2", "乙", "500", "8"},  {"Gamma", "1", "丙", "600", "8"}};
    }

    // Replacing the pointer in init() destroys the previous QTemporaryDir, which removes its
    // folder, so each test starts from an empty home.
    std::unique_ptr<QTemporaryDir> m_home;
    // The first two paths both point at the temporary root, and the third is a temp subfolder
    // under it.
    ProgramPaths m_paths;
    // Records every text shown and answers questions from its script; with no script it accepts,
    // which the revision tests rely on to get past the confirmation.
    RecordingPrompts m_prompts;
};

void TstRowChanges::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_paths = {m_home->path(), m_home->path(), m_home->path() + QStringLiteral("/temp")};
    // The temp folder must exist, since the session's download file (Temp.dat) lives there.
    QDir().mkpath(m_paths.tempDir);
    m_prompts = RecordingPrompts();
}

std::unique_ptr<FolderSession> TstRowChanges::open(const QList<RowSpec> &rows)
{
    if (!test::writeCollection(dataDir(), rows) || !writeListSettings(dataDir(), ListSettings{}))
        return nullptr;
    auto s = std::make_unique<FolderSession>(m_paths, m_prompts);
    s->setTitleFilterSource([] { return std::optional<RowFilter>(RowFilter{}); });
    s->openFolder(defaultDataDir(m_paths.homeDir), false);
    return s;
}

// Row numbers refer to sixRows: on the title list, row 0 stands for Alpha (rows 0-2) and row 3 for
// Beta (rows 3-4), so selecting {0, 3} changes five rows.
void TstRowChanges::revisionGathersRowsFromEachList_data()
{
    QTest::addColumn<std::optional<ListKind>>("current");
    QTest::addColumn<RowList>("selected");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<RowList>("changed");
    // Two titles of 3 and 2 volumes: every volume.
    QTest::newRow("titles") << std::optional(ListKind::Base) << RowList{0, 3} << false << RowList{0, 1, 2, 3, 4};
    // Swapping from the Beta title alone reaches both Beta volumes, rows 3 and 4, and no others.
    QTest::newRow("titles swap") << std::optional(ListKind::Base) << RowList{3} << true << RowList{3, 4};
    QTest::newRow("volumes") << std::optional(ListKind::Details) << RowList{1, 2} << false << RowList{1, 2};
    // The search list is given out of order, {5, 0}; the expected set is sorted because the check
    // only asks whether each row was hit.
    QTest::newRow("search") << std::optional(ListKind::Find) << RowList{5, 0} << true << RowList{0, 5};
    // No list used yet: a title line counts as its representative row.
    QTest::newRow("none") << std::optional<ListKind>() << RowList{0, 3} << false << RowList{0, 3};
}

void TstRowChanges::revisionGathersRowsFromEachList()
{
    QFETCH(std::optional<ListKind>, current);
    QFETCH(RowList, selected);
    QFETCH(bool, swap);
    QFETCH(RowList, changed);
    auto s = open(sixRows());
    QVERIFY(s);
    s->setCurrentList(current);
    RevisionRequest r = revise(Price, QStringLiteral("1200"));
    // A swap exchanges Price with PurchasePrice; since sixRows leaves PurchasePrice empty, the
    // swapped rows end with an empty price and the old price in PurchasePrice.
    if (swap) {
        r.swap = true;
        r.second = choice(PurchasePrice);
    }
    // A successful revision must also leave the undo copy on disk and enable undo, as the next two
    // checks require.
    QVERIFY(ReviseRows(*s, r, selected));
    QVERIFY(QFileInfo::exists(s->collection().undoFilePath()));
    QVERIFY(s->undoAvailable());
    // Only two prompts are expected: the confirmation, answered by the default script, and the
    // completion notice.
    QCOMPARE(m_prompts.texts(), QStringList({QStringLiteral("一括修正を行います。よろしいですか。"),
                                             QStringLiteral("完了しました")}));
    // Memory and file agree, and only the rows concerned changed.
    Rows onDisk;
    QVERIFY(readRowFile(s->collection().dataFilePath(), onDisk).ok);
    QCOMPARE(column(onDisk, Price), column(s->rows(), Price));
    const QStringList before{"100", "200", "300", "400", "500", "600"};
    // For example, in the "volumes" case row 1 becomes "1200" while row 0 keeps "100".
    for (int i = 0; i < 6; ++i) {
        const bool hit = std::find(changed.begin(), changed.end(), i) != changed.end();
        const TBase &row = s->rows()[size_t(i)];
        if (swap) {
            QCOMPARE(row.itemString(Price), hit ? QString() : before[i]);
            QCOMPARE(row.itemString(PurchasePrice), hit ? before[i] : QString());
        } else {
            QCOMPARE(row.itemString(Price), hit ? QStringLiteral("1200") : before[i]);
        }
    }
}

void TstRowChanges::revisionChecksAndConfirmation()
{
    auto s = open(sixRows());
    QVERIFY(s);
    s->setCurrentList(ListKind::Details);
    RevisionRequest none;
    // A default request has no item chosen; a swap without a second item is refused with the same
    // message; an empty selection gets its own message.
    QVERIFY(!ReviseRows(*s, none, {0}));
    RevisionRequest half = revise(Price, "1");
    half.swap = true;
    QVERIFY(!ReviseRows(*s, half, {0}));
    QVERIFY(!ReviseRows(*s, revise(Price, "1"), {}));
    QCOMPARE(m_prompts.texts(), QStringList({QStringLiteral("すべての項目を設定してください"),
                                             QStringLiteral("すべての項目を設定してください"),
                                             QStringLiteral("一覧より選択してください")}));
    m_prompts.clear();
    // Cancel, and a heading after the confirmation: nothing changes, no copy.
    m_prompts.script = {Prompts::Answer::Cancel};
    QVERIFY(!ReviseRows(*s, revise(Price, "1"), {0}));
    // Fields in order: swap off, first set to the first entry of the choice list (a heading), no
    // second, value "1"; a heading is refused even though it is a valid list entry.
    QVERIFY(!ReviseRows(*s, RevisionRequest{false, RevisionItemChoices(ItemNames())[0], {}, "1"}, {0}));
    QCOMPARE(s->rows()[0].itemString(Price), QStringLiteral("100"));
    // Neither refused call may leave an undo copy, or undo would be offered for a change that
    // never happened.
    QVERIFY(!QFileInfo::exists(s->collection().undoFilePath()));
    QVERIFY(!s->undoAvailable());

    // Items 11, 22 and 24 take digits only; the choice has three headings.
    QVERIFY(RevisionTakesDigitsOnly(KindCD) && RevisionTakesDigitsOnly(Price) && RevisionTakesDigitsOnly(PurchasePrice));
    QVERIFY(!RevisionTakesDigitsOnly(Title));
    const std::vector<RevisionChoice> all = RevisionItemChoices(ItemNames());
    QCOMPARE(std::count_if(all.begin(), all.end(), [](const RevisionChoice &c) { return c.isHeading(); }), 3);
    // The choice list holds 48 entries: the three headings plus 17, 15 and 13 items under them.
    QCOMPARE(all.size(), size_t(3 + 17 + 15 + 13));
    // ISBN and the separate month and day parts of dates are never offered; a date is revised
    // through its year item as a whole.
    QVERIFY(std::none_of(all.begin(), all.end(), [](const RevisionChoice &c) {
        return c.item == ISBN || isDateMonthItem(c.item) || isDateDayItem(c.item);
    }));
}

void TstRowChanges::RevisionDateIsReadByItsSeparators()
{
    auto s = open(sixRows());
    QVERIFY(s);
    s->setCurrentList(ListKind::Details);
    // One value is written without zero padding and one with it; both must read back zero-padded,
    // showing the date is split at its slashes rather than read by fixed positions.
    QVERIFY(ReviseRows(*s, revise(FirstY, QStringLiteral("2010/4/1")), {0}));
    QVERIFY(ReviseRows(*s, revise(FirstY, QStringLiteral("2011/04/01")), {1}));
    QCOMPARE(ItemValue(s->rows()[0], FirstY, ItemMode::Display), QStringLiteral("2010/04/01"));
    QCOMPARE(ItemValue(s->rows()[1], FirstY, ItemMode::Display), QStringLiteral("2011/04/01"));
}

void TstRowChanges::swapExchangesDatesWithDatesOnly()
{
    const std::vector<RevisionChoice> all = RevisionItemChoices(ItemNames());
    const auto items = [](const std::vector<RevisionChoice> &l) {
        QList<int> r;
        for (const RevisionChoice &c : l)
            r << c.item;
        return r;
    };
    // A date item's swap partners are only the other date year items, with no headings.
    QCOMPARE(items(SwapPartnerChoices(all, choice(FirstY))), QList<int>({26, 30, 33, 44, 48, 51, 54, 57, 60, 63}));
    const QList<int> plain = items(SwapPartnerChoices(all, choice(Title)));
    // For a plain item the three headings, item 0, stay in the list, the date items are left out,
    // and other plain items such as Price remain.
    QCOMPARE(plain.count(0), 3); // headings stay
    QVERIFY(!plain.contains(FirstY) && plain.contains(Price));

    auto s = open(sixRows());
    QVERIFY(s);
    s->setCurrentList(ListKind::Details);
    QVERIFY(ReviseRows(*s, revise(FirstY, QStringLiteral("2001/02/03")), {0}));
    RevisionRequest r;
    r.swap = true;
    r.first = choice(FirstY);
    r.second = choice(ReadEndY);
    // Swapping moves the date set just before from FirstY to ReadEndY and leaves FirstY empty.
    QVERIFY(ReviseRows(*s, r, {0}));
    QCOMPARE(ItemValue(s->rows()[0], ReadEndY, ItemMode::Display), QStringLiteral("2001/02/03"));
    QCOMPARE(ItemValue(s->rows()[0], FirstY, ItemMode::Display), QString());
}

void TstRowChanges::deletionRenumbersTheSearchList()
{
    auto s = open(sixRows());
    QVERIFY(s);
    SearchCriteria alpha;
    alpha.title = QStringLiteral("Alpha");
    s->runSearch(alpha);
    QCOMPARE(s->searchList().size(), size_t(3));

    // Rows of the search list; the title list view is not the current one.
    s->setCurrentList(ListKind::Base);
    // Deleting needs the rows of the current list; the title list is current here, so deleting
    // search row 0 fails and the collection keeps its six rows.
    QVERIFY(!DeleteSelectedRows(*s, {0}, {}));
    QCOMPARE(m_prompts.texts().last(), QStringLiteral("削除に失敗しました。"));
    QCOMPARE(s->rows().size(), size_t(6));

    // An entry window that stays open stops the deletion.
    s->setCurrentList(ListKind::Find);
    // The callback reports whether the entry window closed; returning false stops the deletion
    // before anything is removed.
    QVERIFY(!DeleteSelectedRows(*s, {1}, [] { return false; }));
    QCOMPARE(s->rows().size(), size_t(6));

    QSignalSpy status(s.get(), &FolderSession::searchStatusChanged);
    // Deleting Alpha 2 (row 1) renumbers the rows, so BRNO runs 0..4 and Alpha 3 moves from row 2
    // to row 1.
    QVERIFY(DeleteSelectedRows(*s, {1}, [] { return true; }));
    QCOMPARE(s->rows().size(), size_t(5));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(s->rows()[size_t(i)].BRNO, i);
    // The remaining matches, by their new numbers: Alpha 1 and 3.
    RowList found = s->searchList();
    std::sort(found.begin(), found.end());
    QCOMPARE(found, RowList({0, 1}));
    QCOMPARE(s->rows()[1].itemString(Volume), QStringLiteral("3"));
    QCOMPARE(status.last().at(1).toString(), QStringLiteral(" 【検索結果】　2冊　432円"));
    // The title list was rebuilt over the new numbers.
    QCOMPARE(s->titleList().size(), size_t(3));
    Rows onDisk;
    QVERIFY(readRowFile(s->collection().dataFilePath(), onDisk).ok);
    QCOMPARE(column(onDisk, Volume), column(s->rows(), Volume));

    // The code-list search runs again the same way.
    SearchCriteria codes;
    codes.codeList = true;
    codes.codes = {QString()};
    s->runSearch(codes);
    QCOMPARE(s->searchList().size(), size_t(5));
    QVERIFY(DeleteSelectedRows(*s, {4}, {}));
    QCOMPARE(s->searchList().size(), size_t(4));
    QCOMPARE(status.last().at(0).toInt(), 4);
}

void TstRowChanges::titleDeletionTakesEveryVolume()
{
    auto s = open(sixRows());
    QVERIFY(s);
    SearchCriteria all;
    s->runSearch(all);
    s->setCurrentList(ListKind::Base);
    // Title rows 0 and 5 take all Alpha volumes and Gamma, leaving only the two Beta rows,
    // renumbered 0 and 1.
    QVERIFY(DeleteTitles(*s, {0, 5}, {}));
    QCOMPARE(column(s->rows(), Title), QStringList({"Beta", "Beta"}));
    // The search list keeps the rows that are left, the titles are rebuilt.
    RowList found = s->searchList();
    std::sort(found.begin(), found.end());
    QCOMPARE(found, RowList({0, 1}));
    QCOMPARE(s->titleList(), RowList({0}));
    // An empty title selection is refused.
    QVERIFY(!DeleteTitles(*s, {}, {}));
}

void TstRowChanges::deletionFromTheDownloadListRebuildsIt()
{
    auto s = open(sixRows());
    QVERIFY(s);
    Collection &c = s->collection();
    QVERIFY(writeLines(c.downloadFilePath(), {test::rowLine({"Cand", "1", "", "100", "8"}),
                                              test::rowLine({"Cand", "2", "", "200", "8"})}));
    // Making Temp.dat the active file and loading it turns the two candidate rows into the
    // session's rows 0 and 1.
    c.setActivePath(c.downloadFilePath());
    s->Load();
    s->rebuildDownloadList();
    QCOMPARE(s->downloadList(), RowList({0, 1}));
    s->setCurrentList(ListKind::Download);
    QSignalSpy gone(s.get(), &FolderSession::candidatesGone);
    // After the first deletion, Cand 2 becomes row 0; candidatesGone fires only once the last
    // candidate is deleted.
    QVERIFY(DeleteSelectedRows(*s, {0}, {}));
    QCOMPARE(s->downloadList(), RowList({0}));
    QCOMPARE(s->rows()[0].itemString(Volume), QStringLiteral("2"));
    QCOMPARE(gone.count(), 0);
    QVERIFY(DeleteSelectedRows(*s, {0}, {}));
    QVERIFY(s->downloadList().empty());
    QCOMPARE(gone.count(), 1);
    // The collection itself was not touched.
    Rows base;
    QVERIFY(readRowFile(c.dataFilePath(), base).ok);
    QCOMPARE(base.size(), size_t(6));
}

void TstRowChanges::undoRestoresTheCopyOnce()
{
    auto s = open(sixRows());
    QVERIFY(s);
    // No copy yet: told, and the command goes off.
    QVERIFY(!UndoBulkChange(*s));
    QCOMPARE(m_prompts.texts().last(), QStringLiteral("元に戻すためのデータ「Undo.dat」ファイルが見つかりません。\r\n"
                                                      "データを元に戻すことは出来ませんでした。"));
    QVERIFY(!s->undoAvailable());

    s->setCurrentList(ListKind::Details);
    QVERIFY(ReviseRows(*s, revise(Price, QStringLiteral("9")), {0, 1}));
    QVERIFY(s->undoAvailable());
    QVERIFY(s->commandStates({})[Command::Undo]);
    QVERIFY(UndoBulkChange(*s));
    QVERIFY(!s->undoAvailable());
    QVERIFY(!s->commandStates({})[Command::Undo]);
    // QTRY_COMPARE keeps the event loop running while it waits, since the restored values may only
    // arrive after UndoBulkChange returns.
    QTRY_COMPARE(s->rows()[0].itemString(Price), QStringLiteral("100"));
    QCOMPARE(s->rows()[1].itemString(Price), QStringLiteral("200"));
    // The copy stays in the folder.
    QVERIFY(QFileInfo::exists(s->collection().undoFilePath()));
}

void TstRowChanges::CancellingUndoConfirmationKeepsUndo()
{
    auto s = open(sixRows());
    QVERIFY(s);
    s->setCurrentList(ListKind::Details);
    QVERIFY(ReviseRows(*s, revise(Price, QStringLiteral("9")), {0}));
    // Cancel answers the undo confirmation; undo stays available, and the next call, with an empty
    // script, goes ahead.
    m_prompts.script = {Prompts::Answer::Cancel};
    QVERIFY(!UndoBulkChange(*s));
    QVERIFY(s->undoAvailable());
    QCOMPARE(s->rows()[0].itemString(Price), QStringLiteral("9"));
    QVERIFY(UndoBulkChange(*s));
    QTRY_COMPARE(s->rows()[0].itemString(Price), QStringLiteral("100"));
}

void TstRowChanges::UndoNeverTouchesPendingCandidates()
{
    auto s = open(sixRows());
    QVERIFY(s);
    Collection &c = s->collection();
    s->setCurrentList(ListKind::Details);
    QVERIFY(ReviseRows(*s, revise(Price, QStringLiteral("9")), {0}));
    const QByteArray baseBefore = readFileBytes(c.dataFilePath()).bytes;

    QVERIFY(writeLines(c.downloadFilePath(), {test::rowLine({"Cand", "1", "", "100", "8"})}));
    c.setActivePath(c.downloadFilePath());
    s->Load();
    const QByteArray candidates = readFileBytes(c.downloadFilePath()).bytes;
    // Revising candidates takes no copy of the collection for them.
    s->setCurrentList(ListKind::Download);
    // The Download list is current and Temp.dat is active, so this revision works on the
    // candidates.
    QVERIFY(ReviseRows(*s, revise(Price, QStringLiteral("5")), {0}));
    QCOMPARE(s->rows()[0].itemString(Price), QStringLiteral("5"));

    QVERIFY(!s->commandStates({})[Command::Undo]);
    m_prompts.clear();
    // Undo is disabled while the candidates are active, so the call fails without showing any
    // prompt and leaves BaseData.dat as the first revision wrote it.
    QVERIFY(!UndoBulkChange(*s));
    QVERIFY(m_prompts.shown.empty());
    QCOMPARE(readFileBytes(c.dataFilePath()).bytes, baseBefore);
    QVERIFY(readFileBytes(c.downloadFilePath()).bytes != candidates); // holds the revision, nothing else
    Rows cand;
    QVERIFY(readRowFile(c.downloadFilePath(), cand).ok);
    QCOMPARE(cand.size(), size_t(1));
    QCOMPARE(cand[0].itemString(Title), QStringLiteral("Cand"));

    // Back on the collection the undo is offered again and undoes its change.
    s->openFolder(s->currentDataDir(), false);
    QVERIFY(s->commandStates({})[Command::Undo]);
    QVERIFY(UndoBulkChange(*s));
    QTRY_COMPARE(s->rows()[0].itemString(Price), QStringLiteral("100"));
}

void TstRowChanges::RefusedChangeLeavesListsAsTheyWere()
{
    auto s = open(sixRows());
    QVERIFY(s);
    SearchCriteria alpha;
    alpha.title = QStringLiteral("Alpha");
    s->runSearch(alpha);
    const RowList search = s->searchList();
    // Another copy of the program adds a row: this copy's rows are stale.
    QStringList lines = readLines(s->collection().dataFilePath());
    lines << test::rowLine({"Delta", "1", "丁", "50", "8"});
    QVERIFY(writeLines(s->collection().dataFilePath(), lines));

    s->setCurrentList(ListKind::Find);
    m_prompts.clear();
    QVERIFY(!DeleteSelectedRows(*s, {0}, {}));
    QCOMPARE(s->rows().size(), size_t(6));
    QCOMPARE(s->searchList(), search);
    // The refusal tells the user that newer data exists, and the search list is left as it was.
    QVERIFY(m_prompts.texts().join(u'\n').contains(QStringLiteral("最新のデータが存在します。")));
    QVERIFY(!ReviseRows(*s, revise(Price, QStringLiteral("1")), {0}));
    QCOMPARE(s->rows()[0].itemString(Price), QStringLiteral("100"));
    // The reload then shows the file as it is.
    QTRY_COMPARE(s->rows().size(), size_t(7));
}

void TstRowChanges::searchListIsWrittenForPlugins()
{
    auto s = open(sixRows());
    QVERIFY(s);
    const QString path = m_home->filePath(QStringLiteral("select.dat"));
    QVERIFY(writeLines(path, {QStringLiteral("old")}));
    // With an empty search list the call fails and removes any old file at the path, so a stale
    // list is not left behind.
    QVERIFY(!WriteSearchList(*s, path));
    QVERIFY(!QFileInfo::exists(path));
    SearchCriteria beta;
    beta.title = QStringLiteral("Beta");
    s->runSearch(beta);
    QVERIFY(WriteSearchList(*s, path));
    Rows written;
    const LoadResult r = readRowFile(path, written);
    QVERIFY(r.ok);
    // The written list is UTF-16LE and holds only the two Beta rows.
    QCOMPARE(r.encoding, TextEncoding::Utf16LE);
    QCOMPARE(column(written, Title), QStringList({"Beta", "Beta"}));
}

// Runs the tests with a QCoreApplication and no widgets, matching the window-free session under
// test.
QTEST_GUILESS_MAIN(TstRowChanges)
#include "tst_rowchanges.moc"
