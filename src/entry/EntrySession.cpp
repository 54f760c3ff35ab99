/*
 * Holds the entry window's state as a QObject: the form (or a reader of the window's controls),
 * the current row, the title's volume rows, the form and title snapshots and the defaults. Each
 * change is announced through signals. Loading takes snapshots after the form is settled, so later
 * unsaved checks compare against what was loaded. Steps that leave the current input (selecting,
 * new volume, new title) first go through checkUnsaved, which may save, stay or proceed.
 */
#include "EntrySession.h"

#include <algorithm>

namespace korvel {

EntrySession::EntrySession(Collection &collection, Prompts &prompts, const ItemNames &names,
                           const TitleKeyShown &titleKeys, QObject *parent)
    : QObject(parent), m_collection(collection), m_prompts(prompts), m_names(names), m_titleKeys(titleKeys)
{
    m_form[UKNO] = kNoRowCaption;
}

EntryForm EntrySession::form() const
{
    // With a reader set, the values come from the window's controls, but UKNO always comes from
    // m_form, where the caption is kept.
    if (!m_read)
        return m_form;
    EntryForm f = m_read();
    f[UKNO] = m_form[UKNO];
    return f;
}

void EntrySession::setForm(const EntryForm &f)
{
    m_form = f;
    // An empty UKNO shows the no-row placeholder.
    if (m_form[UKNO].isEmpty())
        m_form[UKNO] = kNoRowCaption;
    emit formChanged(m_form);
}

void EntrySession::setRow(int row)
{
    m_row = row;
    emit rowChanged(row);
}

void EntrySession::collectVolumes(int row)
{
    // An out-of-range row, including -1, leaves the volume list empty.
    m_volumes.clear();
    if (row >= 0 && row < m_collection.size())
        CollectVolumes(m_collection.rows(), m_titleKeys, row, false, {}, m_volumes);
}

void EntrySession::reloadDefaults()
{
    m_defaults = readEntryDefaults(m_collection.dataDir());
    emit defaultsReloaded();
}

// ---------------------------------------------------------------- loading

void EntrySession::open(int row, const RowList *shownVolumes)
{
    // The snapshot is taken first, so newTitle's unsaved check finds nothing to ask about when
    // opening.
    takeSnapshot();
    if (row < 0 || row >= m_collection.size()) {
        m_row = -1;
        newTitle();
        return;
    }
    // The shown volume list is reused only when it contains the row; otherwise the volumes are
    // collected again.
    if (shownVolumes && std::find(shownVolumes->begin(), shownVolumes->end(), row) != shownVolumes->end())
        m_volumes = *shownVolumes;
    else
        collectVolumes(row);
    loadRow(row);
    emit volumesChanged();
}

void EntrySession::openTitleRow(int row)
{
    collectVolumes(row);
    loadRow(row);
    emit volumesChanged();
}

void EntrySession::loadRow(int row)
{
    setForm(EntryForm::fromRow(m_collection.rows()[size_t(row)]));
    setRow(row);
    emit rowLoaded(row);
    // The decoder may fill an empty kind or size: part of the loaded form.
    decodeKindCode(true);
    takeSnapshot();
    m_titleSnapshot = EntryTitleLine(form());
}

bool EntrySession::selectVolume(int row)
{
    // Choosing the row already being edited succeeds without asking.
    if (row == m_row)
        return true;
    if (!checkUnsaved()) {
        // The list goes back to the line of the row being edited.
        emit volumesChanged();
        return false;
    }
    loadRow(row);
    emit volumesChanged();
    return true;
}

void EntrySession::collectionReloaded()
{
    // The row is gone: what was typed can still be saved as a new row.
    if (m_row >= m_collection.size())
        setRow(-1);
    // With m_row at -1 the volume list ends up empty.
    collectVolumes(m_row);
    emit volumesChanged();
}

// ---------------------------------------------------------------- the steps

bool EntrySession::checkUnsaved()
{
    const EntryForm f = form();
    switch (EntryUnsavedCheck(shown(), EntryFormLine(f), m_snapshot, f[Title], m_prompts)) {
    case UnsavedChoice::Proceed: return true;
    case UnsavedChoice::Stay: return false;
    // SaveFirst returns the save's result, so a refused save also stops the step.
    case UnsavedChoice::SaveFirst: return save();
    }
    return true;
}

bool EntrySession::save()
{
    EntryForm f = form();
    // The values follow the field order of EntrySaveContext: shown keys, ItemRevision, window
    // shown, marker, title name, then lookup page.
    const EntrySaveContext ctx{m_collection,
                               m_prompts,
                               m_titleKeys,
                               m_defaults.itemRevision,
                               shown(),
                               m_names.singleVolumeMarker(),
                               m_names.itemName(Title),
                               m_lookupPage && m_lookupPage()};
    // Recorded before the save, because an append changes m_row.
    const bool appended = m_row < 0;
    const EntrySaveResult r = EntrySave(f, m_row, m_titleSnapshot, m_volumes, ctx);
    if (!r.saved())
        return false; // the form stays as typed
    setForm(f);
    m_snapshot = r.formLine;
    m_titleSnapshot = EntryTitleLine(f);
    m_changed = true;
    // After an append the volumes are collected again for the new row. A replace with no volume
    // list adds the row itself, so the list is never left empty after a save.
    if (appended) {
        setRow(r.row);
        collectVolumes(r.row);
    } else if (r.revisedVolumes == 0 && m_volumes.empty()) {
        m_volumes.push_back(r.row);
    }
    emit rowSaved(r.row, appended);
    emit volumesChanged();
    return true;
}

bool EntrySession::newVolume(const QDate &today)
{
    if (!checkUnsaved())
        return false;
    emit newVolumeStarting();
    setRow(-1);
    // The settings may have changed since the window opened.
    reloadDefaults();
    setForm(EntryNewVolume(form(), m_defaults, m_titleKeys, today));
    emit newVolumeStarted();
    // After the window's focus moved: what its aids filled in counts as unchanged.
    takeSnapshot();
    return true;
}

bool EntrySession::newTitle()
{
    if (!checkUnsaved())
        return false;
    m_volumes.clear();
    emit volumesChanged();
    setForm(EntryClearedForm(form(), m_defaults));
    // Taken now so that the new volume does not ask again.
    takeSnapshot();
    m_titleSnapshot.clear();
    return newVolume();
}

bool EntrySession::deleteRow()
{
    if (m_row < 0)
        return false;
    if (!m_prompts.confirmOkCancel(QStringLiteral("削除します。よろしいですか。")))
        return false;
    const int deleted = m_row;
    if (!m_collection.DeleteRows({deleted}))
        return false;
    m_changed = true;
    // The next row is worked out from the old numbering before the volumes are collected again
    // under the new one.
    const int next = EntryNextRowAfterDelete(deleted, m_volumes);
    collectVolumes(next);
    if (next < 0) {
        setRow(-1);
        takeSnapshot();
        emit rowDeleted(deleted, -1);
        return true;
    }
    emit rowDeleted(deleted, next);
    // A new volume of the same title; the deleted row's edits are not
    // offered for saving.
    loadRow(next);
    // The loaded row only supplies the values carried over. With no row and a fresh snapshot,
    // newVolume does not ask and starts a new unsaved row.
    m_row = -1;
    takeSnapshot();
    newVolume();
    emit volumesChanged();
    return true;
}

void EntrySession::setUserCategory(const QString &number)
{
    EntryForm f = form();
    // An empty number is stored as "0". The snapshot follows, so a category change alone is not an
    // unsaved edit.
    f[UKNO] = number.isEmpty() ? QStringLiteral("0") : number;
    setForm(f);
    takeSnapshot();
}

bool EntrySession::resetUserCategory()
{
    // The stored row's field UKNO - 1 is written directly. A new row only changes the form, and a
    // refused write returns false with the form unchanged.
    if (m_row >= 0 && !m_collection.SetItemOnRows(UKNO - 1, QStringLiteral("0"), {m_row}))
        return false;
    m_changed = m_changed || m_row >= 0;
    EntryForm f = form();
    f[UKNO] = QStringLiteral("0");
    setForm(f);
    takeSnapshot();
    return true;
}

void EntrySession::decodeKindCode(bool fill)
{
    EntryForm f = form();
    // Codes shorter than four characters, or no decoder, show placeholders.
    if (f[KindCD].size() < 4 || !m_decode) {
        emit kindCodeDecoded({kNoRowCaption, kNoRowCaption, kNoRowCaption});
        return;
    }
    const QStringList parts = m_decode(f[KindCD]);
    emit kindCodeDecoded(parts);
    if (!fill || !m_defaults.kindOutSet)
        return;
    const bool kind = f[Kind].isEmpty(), size = f[Size].isEmpty();
    // Part 2 is the kind and part 1 the size. They fill only empty fields, and only with
    // kindOutSet.
    if (kind)
        f[Kind] = parts.value(2);
    if (size)
        f[Size] = parts.value(1);
    if (kind || size)
        setForm(f);
}

// ---------------------------------------------------------------- pick lists

Narrowing EntrySession::pickNarrowing(const ReferenceButton &b) const
{
    const EntryForm f = form();
    return narrowingFor(b, m_defaults.referenceIn, [&f](int item) { return f[item]; });
}

void EntrySession::pick(const ReferenceButton &b, const QString &value, int fromRow)
{
    EntryForm f = form();
    if (b.toOtherAuthorMemo) {
        // A pick for the other-author memo appends the value and a line break to OtherAuthor and
        // sets nothing else.
        f[OtherAuthor] += value + QLatin1Char('\n');
        setForm(f);
        return;
    }
    f[b.item] = value;
    const bool known = fromRow >= 0 && fromRow < m_collection.size();
    // Item 0 is skipped, fill None skips every companion, and OnlyIfEmpty keeps filled fields.
    // Values come from the picked row when its number is valid; otherwise the companion is
    // cleared.
    for (int item : b.companions) {
        if (item == 0 || b.fill == CompanionFill::None)
            continue;
        if (b.fill == CompanionFill::OnlyIfEmpty && !f[item].isEmpty())
            continue;
        f[item] = known ? m_collection.rows()[size_t(fromRow)].itemString(item) : QString();
    }
    setForm(f);
}

} // namespace korvel
