#pragma once
// The data-folder page (TabSheetDir): the open folder (MsgPanel) and the
// registered folders (ListViewDataDir) with their add and delete commands.
#include "DataDirs.h"
#include <QWidget>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace korvel {

class DataDirPage : public QWidget {
    Q_OBJECT
public:
    explicit DataDirPage(QWidget *parent = nullptr);

    // Refills the list from DirList.dat of `homeDir`.
    void refill(const QString &homeDir);
    // "【name】path", shown as plain text.
    void setFolderCaption(const QString &text);
    QString folderCaption() const;
    // The selected registration, if any.
    std::optional<DataDirEntry> selectedEntry() const;
    // The registration with line index `registration`, if listed.
    std::optional<DataDirEntry> entry(int registration) const;
    QListWidget *list() const { return m_list; }

signals:
    void openRequested(const korvel::DataDirEntry &entry); // double click or Enter
    void addRequested();
    void deleteRequested();
    void selectionChanged();

private:
    static DataDirEntry entryOf(const QListWidgetItem *item);

    QLabel *m_msgPanel = nullptr;
    QListWidget *m_list = nullptr;
};

} // namespace korvel
