#pragma once
// One panel of the status bar: plain text (titles and folder names are the
// user's text, never markup), as wide as its text when there is room, and
// shortened with "…" when the window is too narrow for every panel.
#include "ElidedLabel.h"

namespace korvel {

class StatusPanel : public ElidedLabel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);
};

} // namespace korvel

class QStatusBar;

namespace korvel {

class FolderSession;

// The six panels of StatusBarAll, kept by observing the session: 0 the
// update stamp, 1 and 2 the collection totals, 4 the group count, 5 the
// volumes of the selected titles.
class MainStatusBar : public QObject {
    Q_OBJECT
public:
    MainStatusBar(FolderSession &session, QStatusBar *bar);
    QString text(int panel) const;
    void setText(int panel, const QString &text);

private:
    StatusPanel *m_panels[6] = {};
};

} // namespace korvel
