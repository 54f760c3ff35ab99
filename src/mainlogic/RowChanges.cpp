#include "RowChanges.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

const QString kDeleteFailed = u"削除に失敗しました。"_s;

bool deleteRows(FolderSession &s, const RowList &rows)
{
    if (s.collection().DeleteRows(rows))
        return true;
    // The collection told about a refused or failed write; only a request
    // it could not carry out is ours to tell.
    if (s.collection().lastWriteStatus() == Collection::WriteStatus::Invalid)
        s.prompts().error(kDeleteFailed);
    return false;
}

} // namespace

std::vector<RevisionChoice> RevisionItemChoices(const ItemNames &names)
{
    std::vector<RevisionChoice> c;
    const auto group = [&](const QString &heading, std::initializer_list<int> items) {
        c.push_back({heading, 0});
        for (int item : items)
            c.push_back({names.itemName(item), item});
    };
    group(u"-----タイトル-----"_s, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19});
    group(u"-----詳細-----"_s, {21, 22, 23, 24, 25, 26, 29, 30, 33, 36, 37, 38, 39, 40, 17});
    group(u"-----その他-----"_s, {42, 43, 44, 47, 48, 51, 54, 57, 60, 63, 66, 67, 68});
    return c;
}

std::vector<RevisionChoice> SwapPartnerChoices(const std::vector<RevisionChoice> &all, const RevisionChoice &first)
{
    const bool date = isDateYearItem(first.item);
    std::vector<RevisionChoice> out;
    for (const RevisionChoice &c : all)
        if (date ? isDateYearItem(c.item) : !isDateYearItem(c.item))
            out.push_back(c);
    return out;
}

bool RevisionTakesDigitsOnly(int item)
{
    return item == KindCD || item == Price || item == PurchasePrice;
}

RowList RowsConcerned(const FolderSession &s, std::optional<ListKind> current, const RowList &selected)
{
    if (current == ListKind::Base)
        return s.volumesOfTitles(selected);
    return selected;
}

bool ReviseRows(FolderSession &s, const RevisionRequest &r, const RowList &selected)
{
    Prompts &p = s.prompts();
    if (!r.first || (r.swap && !r.second)) {
        p.warning(u"すべての項目を設定してください"_s);
        return false;
    }
    // Nothing selected in the list in use (the download list and the title
    // list before any list was used included): nothing to revise.
    if (selected.empty()) {
        p.warning(u"一覧より選択してください"_s);
        return false;
    }
    if (!p.confirmOkCancel(u"一括修正を行います。よろしいですか。"_s))
        return false;
    if (r.first->isHeading() || (r.swap && r.second->isHeading()))
        return false;
    Collection &c = s.collection();
    // The undo copy is of the collection's file; candidates of a bulk
    // registration are not the collection and take none. Without a fresh
    // copy an undo would bring back an older state: no change then.
    if (!c.isDownloadActive() && !c.SaveUndoCopy()) {
        p.error(u"元に戻すためのデータ「Undo.dat」を保存できませんでした。\r\n一括修正を中止しました。"_s);
        return false;
    }
    const RowList rows = RowsConcerned(s, s.currentList(), selected);
    if (rows.empty())
        return false;
    const bool ok = r.swap ? c.SwapItemsOnRows(r.first->item - 1, r.second->item - 1, rows)
                           : c.ReviseItemOnRows(r.first->item - 1, r.value, rows);
    return ok;
}

bool DeleteTitles(FolderSession &s, const RowList &selectedTitles, const CloseEntryWindow &closeEntry)
{
    if (selectedTitles.empty())
        return false;
    if (!s.prompts().confirmOkCancel(u"削除します。よろしいですか。"_s))
        return false;
    if (closeEntry && !closeEntry())
        return false;
    // The lists follow the collection's change on their own.
    return deleteRows(s, s.volumesOfTitles(selectedTitles));
}

bool DeleteSelectedRows(FolderSession &s, const RowList &selected, const CloseEntryWindow &closeEntry)
{
    const std::optional<ListKind> view = s.currentList();
    // Titles go with the title deletion command.
    if (view == ListKind::Base) {
        s.prompts().error(kDeleteFailed);
        return false;
    }
    if (!view || selected.empty())
        return false;
    if (!s.prompts().confirmOkCancel(u"削除します。よろしいですか。"_s))
        return false;
    if (closeEntry && !closeEntry())
        return false;
    return deleteRows(s, selected);
}

bool UndoBulkChange(FolderSession &s)
{
    return s.restoreUndo();
}

bool WriteSearchList(const FolderSession &s, const QString &path, QString *error)
{
    QFile::remove(path);
    if (s.searchList().empty())
        return false;
    return WriteRowFile(s.rows(), &s.searchList(), path, u"UNICODE"_s, false, error);
}

} // namespace korvel
