#pragma once
// Small commands of the display, settings and help menus: the version
// window, the help file and the maker's pages, the list font and applying
// the enabled state of the row commands to the window's actions.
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

// The maker's pages (the version window's link, the manual and the board).
QUrl makerWebPage();
QUrl manualPage();
QUrl questionBoardPage();

// "目次(&C)": opens readme/korvel.chm of the program folder with the shell.
// A missing help file is told instead of failing silently. `open` opens a
// URL (the desktop services by default); returns whether it was opened.
bool openHelpFile(const QString &programDir, Prompts &prompts,
                  const std::function<bool(const QUrl &)> &open = {});
bool openWebPage(const QUrl &url, Prompts &prompts, const std::function<bool(const QUrl &)> &open = {});

// [Font] of the program settings <-> QFont (style bits 1 bold, 2 italic,
// 4 underline, 8 strike-out; the size in points).
QFont fontFromListFont(const ListFont &f);
ListFont listFontFromFont(const QFont &font, quint32 color);
// "フォント設定(&F)...": the platform font dialog starting with `initial`.
std::optional<QFont> chooseListFont(const QFont &initial, QWidget *parent = nullptr);

// temp/noimage.jpg: the placeholder cover, a grey card of thumbnail size.
void writePlaceholderCover(const QString &path);

// Sets the enabled state of every action below `root` named in `state`.
void applyCommandStates(QObject *root, const QHash<QString, bool> &state);

// "バージョン情報": a window that is not modal.
class TfrmVersion : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVersion(QWidget *parent = nullptr);
    static QString versionText() { return QStringLiteral("12.2.0"); }
};

} // namespace korvel
