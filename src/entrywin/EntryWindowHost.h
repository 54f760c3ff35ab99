#pragma once
// The one seam between the main window and the entry window: opens it for a
// new row or for the selected row of a list, keeps one entry window at a
// time, and refreshes the main window's lists through the session when a
// window that changed the collection closes.
#include "FolderSession.h"
#include "ReferenceList.h"
#include "TfrmEntry.h"

#include <QObject>
#include <QPointer>

class QAbstractItemView;

namespace korvel {

class EntryWindowHost : public QObject {
    Q_OBJECT
public:
    EntryWindowHost(FolderSession &session, Prompts &prompts, QWidget *mainWindow);
    ~EntryWindowHost() override;

    // Hooks handed to every window opened (pick lists, dialogs, the tree).
    EntryHooks &hooks() { return m_hooks; }
    // "登録画面入力設定..." and "分類コード修正..." of the main menu; an open
    // entry window reads its settings again afterwards.
    void openEntrySettings(QWidget *parent);
    void openKindCodes(QWidget *parent);

    // The entry window's messages: with `own`, message boxes parented to the
    // window itself, so that a box opens over it and the user stays in it
    // afterwards (the program's message boxes belong to the main window);
    // otherwise the prompts given to the host answer them (scripted
    // answers). Applies to windows opened afterwards.
    void setWindowMessageBoxes(bool own) { m_windowBoxes = own; }

    // Before a new row is entered: the main window shows its category page.
    void setBeforeNew(std::function<void()> f) { m_beforeNew = std::move(f); }

    // "新規登録": current row -1, no origin list.
    TfrmEntry *openNew();
    // Revision from a list ("ﾀｲﾄﾙ修正", "詳細表示", double click, Enter):
    // nothing when that list has no selected row.
    TfrmEntry *openForRevision(ListKind kind);
    // Double click and Enter of a list view reach openForRevision.
    void attachListView(QAbstractItemView *view, ListKind kind);

    TfrmEntry *window() const { return m_window; }
    // Closes an open window; false when it stays open (its question was
    // answered with Cancel).
    bool closeWindow();

signals:
    // A window opened from the download list changed rows and closed.
    void downloadRowsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmEntry *open();
    // The prompts for a dialog opened over `parent`: the entry window's own
    // when it is the entry window, else the host's.
    Prompts &promptsFor(QWidget *parent);

    FolderSession &m_session;
    Prompts &m_prompts;
    QWidget *m_main;
    bool m_windowBoxes = false;
    EntryHooks m_hooks;
    std::function<void()> m_beforeNew;
    QPointer<TfrmEntry> m_window;
    QHash<QObject *, ListKind> m_views;
    QString m_openFolder; // the data folder the window was opened on
    // Distinct values for the pick lists, built once per open collection.
    ReferenceIndex m_referenceIndex;
};

} // namespace korvel
