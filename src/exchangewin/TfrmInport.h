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

// One type of a file dialog's type list.
struct FileFilter {
    QString label;     // as the list shows it
    QString pattern;   // the files listed under it ("*.csv", "*")
    QString extension; // given to a saved name that lacks it ("" for none)
};

// One format the backup or the export writes, with the caption of its type
// in the save dialog. The pattern and the extension follow from the format,
// so a type can never list one kind of file and write another.
struct SaveType {
    QString label;
    ExportFormat format;
};
QList<SaveType> backupTypes(); // lzh, shn copy, CSV Shift-JIS, CSV UNICODE, CSV UTF8
QList<SaveType> exportTypes(); // shn rows, CSV Shift-JIS, CSV UNICODE, CSV UTF8
QList<FileFilter> saveFilters(const QList<SaveType> &types);
QList<FileFilter> inportFilters(); // lzh, shn, csv, txt, all files

// `path` with ".extension" added unless its name already ends in it
// (compared without regard to case). A name with another extension keeps
// it and gains this one: "list.txt" saved as CSV is "list.txt.csv".
QString withExtension(const QString &path, const QString &extension);

struct ChosenFile {
    QString path;
    int filter = -1; // row of the chosen type in the filters given
};
// The file dialogs, replaceable by tests.
using SaveFileChooser =
    std::function<std::optional<ChosenFile>(QWidget *owner, const QString &dir, const QList<FileFilter> &filters)>;
using OpenFileChooser = std::function<QString(QWidget *owner, const QList<FileFilter> &filters)>;
// The save dialog: the path comes back with the chosen type's extension,
// and replacing an existing file of that name has been confirmed.
std::optional<ChosenFile> chooseSaveFile(QWidget *owner, const QString &dir, const QList<FileFilter> &filters);
QString chooseOpenFile(QWidget *owner, const QList<FileFilter> &filters);

// The message after an archive was restored into the data folder: the
// archive, the files written (paths relative to the folder), the folder
// inside the data folder that keeps the files they replaced ("" for none)
// and the rows the reloaded collection holds.
QString restoreDoneMessage(const QString &archive, const QStringList &files, const QString &keptIn, int rows);

// Restores an LZH backup into the session's data folder with the progress
// window "コルベルPlus" (its stop button ends the restore before anything is
// replaced); a failure or a stop is told here. The caller reloads the
// folder after a restore that succeeded.
RestoreResult runRestoreWithProgress(FolderSession &session, const QString &archive, QWidget *owner, Prompts &prompts);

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
    // The archive restored and the files it wrote.
    const QString &restoredFrom() const { return m_restoredFrom; }
    const QStringList &restoredFiles() const { return m_restoredFiles; }
    const QString &restoredKeptIn() const { return m_restoredKeptIn; }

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
    QString m_restoredFrom;
    QStringList m_restoredFiles;
    QString m_restoredKeptIn;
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
    // rebuilt or, after a restore, the folder reloaded and what was
    // restored told. True when the collection changed.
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
