#pragma once
// The entry window's edit session without widgets: the row being edited,
// the form, the saved and title snapshots, the title's volumes and whether
// the collection was changed, with the steps that move between them (open,
// load, save, new volume, new title, delete, pick-list choices). The window
// shows the values and observes the signals; every message goes through
// Prompts, every change through Collection.
//
// The row number lives here only: the window's "BNO." caption shows it and
// is never read back.
#include "EntryForm.h"
#include "EntrySetLogic.h"
#include "ItemNames.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <functional>

namespace korvel {

class EntrySession : public QObject {
    Q_OBJECT
public:
    // `names` and `titleKeys` are the open folder's, read at each step (they
    // change when the folder's settings are read again); all four outlive
    // the session.
    EntrySession(Collection &collection, Prompts &prompts, const ItemNames &names, const TitleKeyShown &titleKeys,
                 QObject *parent = nullptr);

    // --- what the session asks of its window (each optional)
    // The form as the user sees it. The window keeps the values in its
    // controls, which may shorten them (length limits, line breaks); without
    // a reader the session's own copy is the form.
    void setFormReader(std::function<EntryForm()> read) { m_read = std::move(read); }
    // Whether the window is shown. A hidden window (the bulk lookup fills
    // and saves through it) asks no unsaved question and saves a row
    // without a title. Without it the session counts as shown.
    void setShownQuery(std::function<bool()> shown) { m_shown = std::move(shown); }
    // Decodes a classification code of at least 4 characters into the
    // audience, form and content texts.
    void setKindDecoder(std::function<QStringList(const QString &code)> decode) { m_decode = std::move(decode); }
    // Whether the bulk-registration page is showing: dates saved meanwhile
    // keep an empty day empty.
    void setLookupPageQuery(std::function<bool()> visible) { m_lookupPage = std::move(visible); }

    // --- state
    int row() const { return m_row; } // -1 while a new row is entered
    bool isNewRow() const { return m_row < 0; }
    // The "BNO." caption: the row number, "-----" for a new row.
    QString rowCaption() const { return m_row < 0 ? kNoRowCaption : QString::number(m_row); }
    bool collectionChanged() const { return m_changed; }
    const RowList &volumes() const { return m_volumes; }
    const EntryDefaults &defaults() const { return m_defaults; }
    // The form as typed; its user category (UKNO) is the session's own, as
    // nobody types it.
    EntryForm form() const;
    QString userCategory() const { return m_form[UKNO]; }
    // Replaces the form's values (the window shows them); an empty user
    // category reads "-----".
    void setForm(const EntryForm &f);
    QString formLine() const { return EntryFormLine(form()); }
    bool isModified() const { return formLine() != m_snapshot; }

    // --- steps
    // Reads the entry settings of the data folder again.
    void reloadDefaults();
    // Opens on `row` (-1 or a row that is gone: a new title). The title's
    // volumes are `shownVolumes` when it holds the row, else collected.
    void open(int row, const RowList *shownVolumes = nullptr);
    // Loads `row` with its title's volumes collected afresh (title move).
    void openTitleRow(int row);
    // The unsaved-changes question; false when the user chose to stay.
    bool checkUnsaved();
    // Saves the form (a new row is appended, an existing one replaced, with
    // the group revision under ItemRevision); false when nothing was saved,
    // and then the form stays exactly as typed.
    bool save();
    // A new volume of the same title: carries over what the settings keep.
    // False when the user chose to stay on the row.
    bool newVolume(const QDate &today = QDate::currentDate());
    // A new title: every field cleared, then a new volume.
    bool newTitle();
    // Asks, deletes the row and moves to a new volume of the title's next
    // row (rowDeleted tells which). True when a row was deleted.
    bool deleteRow();
    // A click on another volume of the title.
    bool selectVolume(int row);
    // The collection was read again: a row that is gone becomes a new row
    // (what was typed can still be saved), the volumes are collected anew.
    void collectionReloaded();
    // The user category of a new row (the tree pop-up's new row).
    void setUserCategory(const QString &number);
    // Returns the row to the root user category ("0"); false when the data
    // file refused the change.
    bool resetUserCategory();
    // Decodes the classification code into the labels (kindCodeDecoded);
    // with `fill` and KindOutSet an empty Kind takes the content and an
    // empty Size the form.
    void decodeKindCode(bool fill);

    // --- pick lists
    // How the list of a button is narrowed, from the form as it stands.
    Narrowing pickNarrowing(const ReferenceButton &b) const;
    // `value` was chosen from the list of `b`, from collection row `fromRow`:
    // the field takes it (the other-authors memo appends it on a line of its
    // own) and the companion fields are filled from that row.
    void pick(const ReferenceButton &b, const QString &value, int fromRow);

signals:
    // The form's values were replaced.
    void formChanged(const EntryForm &form);
    // The row being edited changed (-1: a new row is entered).
    void rowChanged(int row);
    // A stored row was loaded into the form; it is the main window's current row.
    void rowLoaded(int row);
    // The title's volumes or the row among them changed.
    void volumesChanged();
    // A new volume is about to be entered (before the form is cleared), and
    // is being entered (the form holds what was carried over).
    void newVolumeStarting();
    void newVolumeStarted();
    // The decoder's audience, form and content; empty for a short code.
    void kindCodeDecoded(const QStringList &parts);
    // The entry settings were read again.
    void defaultsReloaded();
    // The form was written as `row`; `appended` for a new row.
    void rowSaved(int row, bool appended);
    // `row` was deleted; `nextRow` is the title's row shown next, -1 when the
    // title has no volume left (the window closes).
    void rowDeleted(int row, int nextRow);

private:
    void loadRow(int row);
    void setRow(int row);
    void collectVolumes(int row);
    void takeSnapshot() { m_snapshot = formLine(); }
    bool shown() const { return !m_shown || m_shown(); }

    Collection &m_collection;
    Prompts &m_prompts;
    const ItemNames &m_names;
    const TitleKeyShown &m_titleKeys;
    std::function<EntryForm()> m_read;
    std::function<bool()> m_shown;
    std::function<QStringList(const QString &)> m_decode;
    std::function<bool()> m_lookupPage;

    EntryDefaults m_defaults;
    EntryForm m_form;
    int m_row = -1;
    bool m_changed = false;
    QString m_snapshot;      // form line at the last load, save or clearing
    QString m_titleSnapshot; // title line at the last load or save
    RowList m_volumes;
};

} // namespace korvel
