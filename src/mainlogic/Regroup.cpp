#include "Regroup.h"
#include "Collection.h"
#include "Prompts.h"

namespace korvel {

bool regroupVolumes(Collection &collection, Prompts &prompts, const TitleKeyShown &shown,
                    int targetRow, const RowList &volumes)
{
    if (targetRow < 0 || targetRow >= collection.size() || volumes.empty())
        return false;
    // Read the target's values now: every write below reloads the rows.
    std::vector<std::pair<int, QString>> values;
    for (size_t k = 0; k < kTitleKeyItems.size(); ++k)
        if (shown[k])
            values.emplace_back(kTitleKeyItems[k],
                                collection.rows()[targetRow].itemString(kTitleKeyItems[k]));
    const QString title = collection.rows()[targetRow].itemString(Title);

    collection.SaveUndoCopy(QStringLiteral("グループ化"));
    if (!prompts.confirmYesNo(QStringLiteral("「") + title
                              + QStringLiteral("」とグループ化します。よろしいですか？")
                              + QStringLiteral("\r\n")
                              + QStringLiteral("バックアップを取得することをお勧めします。")))
        return false;
    const std::vector<int> rows(volumes.begin(), volumes.end());
    for (const auto &[item, value] : values) {
        // A refused write (the file changed elsewhere) has reloaded the
        // collection; the remaining items must not be written over it.
        if (!collection.SetItemOnRows(item - 1, value, rows))
            return false;
    }
    return true;
}

} // namespace korvel
