#pragma once
// Small commands of the display, settings and help menus: the version
// window, the help file and the maker's pages, the list font and applying
// the command states to the window's actions, menus and buttons.
#include "MainCommands.h"
#include "Prompts.h"
#include "Settings.h"
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QHash>
#include <QUrl>
#include <functional>
#include <optional>

class QObject;

namespace korvel {

// The program's own pages, all in the manual beside the program: the
// version window's link (the contents page), "基本操作マニュアル" (getting
// started) and "質問・要望掲示板" (questions and requests).
QUrl makerWebPage(const QString &programDir);
QUrl manualPage(const QString &programDir);
QUrl questionBoardPage(const QString &programDir);

// "目次(&C)": opens the manual's contents page (readme/index.html) with the
// shell; `openManualPage` opens one page of it. A missing page is told
// instead of failing silently. `open` opens a URL (the desktop services by
// default); returns whether it was opened.
bool openHelpFile(const QString &programDir, Prompts &prompts,
                  const std::function<bool(const QUrl &)> &open = {});
bool openManualPage(const QUrl &page, Prompts &prompts, const std::function<bool(const QUrl &)> &open = {});
bool openWebPage(const QUrl &url, Prompts &prompts, const std::function<bool(const QUrl &)> &open = {});

// [Font] of the program settings <-> QFont (style bits 1 bold, 2 italic,
// 4 underline, 8 strike-out; the size in points).
QFont fontFromListFont(const ListFont &f);
ListFont listFontFromFont(const QFont &font, quint32 color);
// "フォント設定(&F)...": the platform font dialog starting with `initial`.
std::optional<QFont> chooseListFont(const QFont &initial, QWidget *parent = nullptr);

// temp/noimage.jpg: the placeholder cover, a grey card of thumbnail size.
void writePlaceholderCover(const QString &path);

// Sets the enabled state of every action, menu (its entry) and button
// below `root` that carries a command.
void applyCommandStates(QObject *root, const CommandStates &states);

// "バージョン情報": a window that is not modal.
class TfrmVersion : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVersion(const QString &programDir, QWidget *parent = nullptr);
    static QString versionText() { return QStringLiteral("12.2.0"); }
};

} // namespace korvel
