#pragma once
// One panel of the status bar: plain text (titles and folder names are the
// user's text, never markup), as wide as its text when there is room, and
// shortened with "…" when the window is too narrow for every panel.
#include <QLabel>

namespace korvel {

class StatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
};

} // namespace korvel
