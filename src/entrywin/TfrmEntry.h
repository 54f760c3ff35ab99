#pragma once
// The entry window "登録画面": one row of the collection in three tabs, the
// other volumes of its title on the left, and the save, new volume, new
// title, delete and close buttons. The edit session (row, form, snapshots,
// volumes and the steps between them) is an EntrySession; this window lays
// out the controls, shows what the session holds and wires the buttons,
// the input aids, the cover and the lookup to it.
#include "EntryKana.h"
#include "EntryPrompts.h"
#include "EntrySession.h"
#include "FolderSession.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace korvel {

class CoverFetcher;
class CoverView;
class EntryLookupTarget;
class TDLISBNEntry;
class TfrmDownloadShow;

// What the window asks of the dialogs and of the main window. Each hook is
// optional: without it the button does nothing more than described here.
struct EntryHooks {
    // Pick list of the distinct values of `item` (narrowed to rows whose
    // `narrowItem` equals `narrowText` when that is not empty) for the
    // window's control `target` (its objectName keys the dialog's stored
    // size): the chosen value and the row it came from, or nullopt when
    // nothing was chosen. The window puts the value into the control.
    struct Choice { QString value; int row = -1; };
    std::function<std::optional<Choice>(QWidget *parent, QWidget *target, int item, int narrowItem,
                                        const QString &narrowText)>
        reference;
    // The entry settings dialog; the window reads the settings afterwards.
    std::function<void(QWidget *parent)> entrySettings;
    // The kind-code tables dialog.
    std::function<void(QWidget *parent)> kindCodeRevision;
    // Decodes a classification code of at least 4 characters into the
    // audience, form and content texts.
    std::function<QStringList(const QString &code)> kindDecode;
    // The list editor for the comDetaisNote items: edits `items` in place,
    // true when they were saved.
    std::function<bool(QWidget *parent, const QString &caption, QStringList &items)> listEdit;
    // The user-category tree: whether it is shown, and the path text of the
    // node with a number ("[root]-[a]-[b]"), empty when there is none.
    std::function<bool()> userCategoriesShown;
    std::function<QString(const QString &kno)> userCategoryPath;
    // Title move in the main window's title list: selects the title above
    // (-1) or below (+1) and returns the row it makes current, or -1.
    std::function<int(int step)> moveTitle;
    // Whether the bulk-registration page is showing: dates saved meanwhile
    // keep an empty day empty.
    std::function<bool()> lookupPageVisible;
};

class TfrmEntry : public QWidget {
    Q_OBJECT
public:
    // `prompts` answer the window's messages instead of message boxes (batch
    // use, scripted answers); null: message boxes parented to this window.
    TfrmEntry(FolderSession &session, Prompts *prompts, EntryHooks hooks = {}, QWidget *parent = nullptr);
    ~TfrmEntry() override;

    // Reads the origin list and the current row of the session and fills
    // the window (FormCreate + FormShow). Call before show().
    void FormShow();

    // The steps of the buttons, also used by the lookup job.
    bool btnBaseSaveClick();          // save; false when nothing was saved
    bool btnVolumeNewClick();         // false when the user stayed on the row
    bool btnBaseNewClick();
    bool btnDeleteClick();            // true when a row was deleted
    bool selectVolume(int row);       // a click on a ListVolume line
    void IniLoad();                   // reads the entry settings again
    void BtnBaseNetSearchClick();
    // Merges a lookup result into the empty fields (ItemDLShow).
    void ItemDLShow(const TBase &result);
    // The lookup panel's progress: i of max (truncated percent, "i/max").
    void EntryWaitBarEntryView(int i, int max);
    // The running lookup (null when none) and the chooser of the last
    // lookup for an existing row, for the main window and tests.
    TDLISBNEntry *lookupThread() const;
    TfrmDownloadShow *chooser() const;
    // The lookup settings dialog (btnISBNSet).
    void openLookupSettings();
    // The tree pop-up's new row starts in the user category selected there.
    void setUserCategory(const QString &number);
    // The collection was read again: the row numbers are checked and the
    // volume list collected anew; the form keeps what was typed.
    void sessionReloaded();
    // A folder switch closes the window without the unsaved question.
    void closeWithoutSaving();

    // State, for the main window and tests.
    EntrySession &entrySession() { return m_entry; }
    int currentRow() const { return m_entry.row(); }
    bool collectionChanged() const { return m_entry.collectionChanged(); }
    std::optional<ListKind> origin() const { return m_origin; }
    EntryForm form() const { return m_entry.form(); }
    void setForm(const EntryForm &f) { m_entry.setForm(f); }
    QString formLine() const { return m_entry.formLine(); }
    bool isModified() const { return m_entry.isModified(); }
    const RowList &volumes() const { return m_entry.volumes(); }
    const EntryDefaults &defaults() const { return m_entry.defaults(); }

    // The control of an item (QLineEdit, QPlainTextEdit or QComboBox).
    QWidget *control(int item) const;
    // The window's messages, for the dialogs it opens.
    Prompts &prompts() { return m_prompts; }

signals:
    // The collection changed through this window and it has closed.
    void closedAfterChanges();

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class EntryLookupTarget;
    void startLookup(const QStringList &codes);
    void lookupEnded();
    void waitForLookup();
    void buildUi();
    // No larger than the screen's free area, and placed inside it.
    void fitToScreen();
    void connectSession();
    // The edit controls of the tabs, registered for their item.
    QLineEdit *newLine(int item, int width = 0);
    QComboBox *newCombo(int item, int width = 0);
    QPlainTextEdit *newMemo(int item, int lines);
    // Records the buttons that follow a field in a row of controls.
    void noteTrailingButtons(const QList<QWidget *> &row);
    QWidget *buildBaseTab();
    QWidget *buildDetailsTab();
    QWidget *buildOtherTab();
    void applyNames();
    void paintTitleKeys();
    void applyDefaults();
    void fillDropDowns();
    void fillVolumeList();
    void refreshHeading();
    void refreshThumbnail();
    // The controls' values as a form, and the session's form shown in them.
    EntryForm readControls() const;
    void showForm(const EntryForm &f);
    void setItemText(int item, const QString &text);
    QString itemText(int item) const;
    void reference(const ReferenceButton &b);
    void connectAids();
    void chooseFile(int item, const QString &filter);
    void openDocument(const QString &text, bool rewriteLink);
    void externalEdit(int item);
    void btnUKNOClick();
    void dropImages(const QStringList &files);
    void openCover();
    void saveCoverToDisk();
    void reloadCover();
    QString coverExtension() const;
    QString coverCaption() const;
    void coverFetched(quint64 ticket, const QString &file, bool downloaded);

    FolderSession &m_session;
    EntryPrompts m_windowPrompts;
    Prompts &m_prompts;
    EntryHooks m_hooks;
    EntrySession m_entry;
    OutSoft m_outSoft;
    std::optional<ListKind> m_origin;
    bool m_severalTitles = false;
    bool m_discard = false;
    QHash<int, QWidget *> m_controls;
    QHash<int, QList<QWidget *>> m_trailing; // the buttons after each field, in their order
    // Reading capture of the three name boxes.
    QHash<QObject *, int> m_readingTarget; // edit box -> its reading's item
    ReadingCapture m_capture;

    QTabWidget *m_tabs = nullptr;
    QListWidget *m_listVolume = nullptr;
    QLabel *m_lblBNO = nullptr, *m_lblKNO = nullptr;
    QLabel *m_heading1 = nullptr, *m_heading2 = nullptr;
    QLabel *m_cd[3] = {nullptr, nullptr, nullptr};
    QPushButton *m_btnDelete = nullptr, *m_btnVolumeNew = nullptr, *m_btnSave = nullptr;
    QPushButton *m_btnDetailsNote1Ref = nullptr;
    QWidget *m_searchPanel = nullptr;
    QLabel *m_dllMessage = nullptr;
    QProgressBar *m_lookupBar = nullptr;
    QLabel *m_lookupCount = nullptr;
    QWidget *m_bottomPanel = nullptr;
    std::unique_ptr<EntryLookupTarget> m_lookupTarget;
    QPointer<TDLISBNEntry> m_lookup;
    QPointer<TfrmDownloadShow> m_chooser;
    CoverView *m_cover = nullptr;
    // The web cover being downloaded for the fields as they were then; its
    // picture is shown only while they still name that cover and ISBN.
    CoverFetcher *m_coverFetcher = nullptr;
    quint64 m_coverTicket = 0;
    QString m_coverAsked, m_coverIsbnAsked;
};

} // namespace korvel
