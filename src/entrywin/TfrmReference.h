#pragma once
// The pick-list dialog and `ReferenceSelect`, the routine that fills and
// shows it.
//
// ReferenceSelect lists the distinct values of one item of the collection
// (optionally narrowed to rows whose narrowing item equals a text), shows
// the dialog modally and puts the choice into the target edit box, or, with
// no target, appends it and CR LF to the other-authors memo. It returns the
// collection index of the row the chosen value came from, or -1 (nothing
// chosen, no values, or the choice went to the memo). The dialog's size is
// kept per target in the program settings' [RePosition].
//
// Keyboard: the list opens with the focus and its first line selected;
// typing in it goes to txtFind, which narrows the list as it is typed (the find: lines containing the text, case
// ignored; an emptied find box brings the first list back); Enter in
// txtFind finds and moves into the list; Enter or a double click in the
// list chooses; Esc cancels.
#include "ReferenceList.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QListView;

namespace korvel {

class FolderSession;
class Prompts;

// What ReferenceSelect reads from the open folder.
struct ReferenceSource {
    const Rows *rows = nullptr;
    // Optional cache of distinct values over *rows, owned by the caller and
    // kept current with attachReferenceIndex (ReferenceList.h); without one
    // a temporary index is used (one scan per call).
    ReferenceIndex *index = nullptr;
    QString dataDir;    // Setting.ini [Entry] ReferenceSort is read from here
    QString programIni; // temp/Setting.ini: [RePosition]
    QString singleVolumeMarker = QStringLiteral("ONLY ONE");
};
// The source of the session's open folder.
ReferenceSource referenceSource(const FolderSession &session, ReferenceIndex *index = nullptr);

// `target`: the edit box that takes the choice (its objectName names the
// [RePosition] keys); null sends the choice to `otherAuthorMemo` (a
// QPlainTextEdit or QTextEdit; keys "txtOtherAuthor").
int ReferenceSelect(QWidget *parent, Prompts &prompts, const ReferenceSource &source, QLineEdit *target,
                    QWidget *otherAuthorMemo, const QString &caption, int item, int narrowItem = 0,
                    const QString &narrowText = {});

// The dialog itself; ReferenceSelect is its usual user.
class TfrmReference : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 320, kDefaultHeight = 400;

    TfrmReference(ReferenceIndex &index, int item, QWidget *parent = nullptr);
    // The first list (also brought back by an empty find).
    void setLines(const ReferenceLines &lines);
    int lineCount() const;
    QString lineText(int i) const;
    int lineRow(int i) const;
    // The chosen line after OK (empty and -1 when none).
    QString chosenText() const { return m_chosenText; }
    int chosenRow() const { return m_chosenRow; }

public slots:
    void BtnFindClick();
    void btnOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class LinesModel;
    void showLines(const ReferenceLines &lines);
    ReferenceIndex &m_index;
    int m_item;
    ReferenceLines m_initial;
    LinesModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QLineEdit *m_find = nullptr;
    QString m_chosenText;
    int m_chosenRow = -1;
};

} // namespace korvel
