#pragma once
// The exchange windows: the import dialog "バックアップをインポート", and
// the backup, export and import commands of the main window with their file
// dialogs, progress window and messages. The work is done by the exchange
// logic (Export.h, Inport.h); these units only ask and tell.
#include "Export.h"
#include "Inport.h"
#include "RecordModel.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class QCheckBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace korvel {

class FolderSession;
class Prompts;

// "label|pattern|label|pattern…" as the file dialogs show them.
struct FileFilter {
    QString label;
    QString pattern;
};
QList<FileFilter> backupFilters();  // lzh, shn, CSV Shift-JIS, CSV UNICODE, CSV UTF8
QList<FileFilter> exportFilters();  // shn, CSV Shift-JIS, CSV UNICODE, CSV UTF8
QList<FileFilter> inportFilters();  // lzh, shn, csv, txt, all files

struct ChosenFile {
    QString path;
    int filter = 0; // index into the filters shown
};
// The file dialogs, replaceable by tests.
using SaveFileChooser =
    std::function<std::optional<ChosenFile>(QWidget *owner, const QString &dir, const QList<FileFilter> &filters)>;
using OpenFileChooser = std::function<QString(QWidget *owner, const QList<FileFilter> &filters)>;
std::optional<ChosenFile> chooseSaveFile(QWidget *owner, const QString &dir, const QList<FileFilter> &filters);
QString chooseOpenFile(QWidget *owner, const QList<FileFilter> &filters);

// Runs an import of a row file with the progress window "コルベルPlus"
// (stop button "中止(&X)") and tells the outcome. Returns the result.
InportResult runInportWithProgress(FolderSession &session, const QString &path, bool old, QWidget *owner,
                                   Prompts &prompts);

class TfrmInport : public QDialog {
    Q_OBJECT
public:
    TfrmInport(FolderSession &session, Prompts &prompts, QWidget *parent = nullptr);
    void setOpenFileChooser(OpenFileChooser f) { m_choose = std::move(f); }
    // The import changed the collection (rows or restored files).
    bool changed() const { return m_changed; }
    // The data folder was restored from an archive: the caller reloads it.
    bool restored() const { return m_restored; }

    void BtnInportClick();

protected:
    void done(int result) override;
    void showEvent(QShowEvent *e) override;

private:
    void writeSettings();
    void openFormatSample();

    FolderSession &m_session;
    Prompts &m_prompts;
    OpenFileChooser m_choose;
    QCheckBox *ChkOld = nullptr;
    QCheckBox *chkCheck = nullptr;
    QListWidget *ClbCheck = nullptr;
    QRadioButton *rbtnNoOverWrite = nullptr;
    QRadioButton *rbtnOverWrite = nullptr;
    QPushButton *BtnInport = nullptr;
    bool m_changed = false;
    bool m_restored = false;
};

// The main window's exchange commands.
class ExchangeCommands {
public:
    ExchangeCommands(FolderSession &session, Prompts &prompts, QWidget *owner);
    void setSaveFileChooser(SaveFileChooser f) { m_save = std::move(f); }
    void setOpenFileChooser(OpenFileChooser f) { m_open = std::move(f); }

    // "バックアップ(&B)...": the folder as LZH, the data file as ".shn", or
    // every row as CSV.
    void mnuMainAllExportClick();
    // "エクスポート(&T)...": the rows of `list` (the volume list or the
    // search list); none shows "データがありません".
    void mnuMainExportClick(const RowList *list);
    // "インポート(&I)...": the import dialog; afterwards the lists are
    // rebuilt or, after a restore, the folder reloaded. True when the
    // collection changed.
    bool mnuMainAllInportClick();
    // A plug-in's InportFunc: the row file with the stored settings.
    void inportFile(const QString &path);

private:
    void afterInport(bool restored);

    FolderSession &m_session;
    Prompts &m_prompts;
    QWidget *m_owner;
    SaveFileChooser m_save;
    OpenFileChooser m_open;
};

} // namespace korvel
