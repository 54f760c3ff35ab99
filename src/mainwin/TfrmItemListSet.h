#pragma once
// "一覧表示設定": which columns the title, volume and search lists show, the
// initial sort keys, the selection mode of titles and the user thumbnail
// files. OK writes ItemListSet.ini; the caller rebuilds its lists.
#include "ItemNames.h"
#include "Prompts.h"
#include "Settings.h"
#include <QDialog>
#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace korvel {

class TfrmItemListSet : public QDialog {
    Q_OBJECT
public:
    enum Tab { TabBaseSet = 0, TabDetailsSet = 1, TabFindDetailsSet = 2 };
    // The tab for the "表示ｶｽﾀﾏｲｽﾞ" button pressed last (by objectName):
    // TBtnDetailsList and TBtnFindList open their lists, anything else the titles.
    static Tab tabForButton(const QString &lastButton);
    // Items offered by the title sort pick lists (after the empty entry).
    static QList<int> baseSortItems();

    TfrmItemListSet(const QString &dataDir, const ItemNames &names, Tab start, QWidget *parent = nullptr);

    // The settings as the dialog shows them (widths and orders as stored).
    ListSettings settings() const;
    // The file picker of the "参照" buttons (a file dialog by default).
    void setFilePicker(std::function<QString(QWidget *)> pick) { m_pick = std::move(pick); }
    // Where a failed write is told (the dialog then stays open).
    void setPrompts(Prompts *prompts) { m_prompts = prompts; }

    void accept() override;

private:
    struct SortRow {
        QComboBox *combo = nullptr;
        QButtonGroup *direction = nullptr; // id 0 昇順, 1 降順
    };
    using SortRows = std::array<SortRow, 5>;

    QWidget *buildBaseTab();
    QWidget *buildDetailsTab();
    QWidget *buildFindTab();
    QWidget *sortGroup(const QString &prefix, const QList<int> &items, SortRows &rows);
    QListWidget *checkList(const QString &name, const QList<int> &items, int lockedItem);
    QWidget *pathRow(QLineEdit *edit);
    void load();
    static void loadSort(const SortRows &rows, const SortKeys &keys);
    static SortKeys readSort(const SortRows &rows);

    QString m_dataDir;
    ItemNames m_names;
    ListSettings m_stored;
    std::function<QString(QWidget *)> m_pick;
    Prompts *m_prompts = nullptr;

    QTabWidget *m_tabs = nullptr;
    QListWidget *m_clbBase = nullptr, *m_clbDetails = nullptr, *m_clbFind = nullptr;
    QCheckBox *m_chkBaseVolume = nullptr, *m_chkBaseSelectMode = nullptr, *m_chkDetailsSubTitle = nullptr;
    SortRows m_baseSort{}, m_detailsSort{}, m_findSort{};
    QLineEdit *m_txtCustomPath = nullptr, *m_txtCustomListPath = nullptr;
};

} // namespace korvel
