#pragma once
// A one-line label for texts that come from the collection or the settings
// (titles, folder names, totals): always drawn as plain text, so markup in a
// name shows as typed; it may shrink below its text, which is then cut with
// "…", and the whole text is offered as a tooltip while it is cut.
#include <QFrame>
#include <QString>

namespace korvel {

// A tooltip that shows `text` literally. Tooltips guess rich text from the
// text itself, so a name such as "<b>x</b>" or "<img src=…>" would be
// rendered; such a text is escaped.
QString plainToolTip(const QString &text);

class ElidedLabel : public QFrame {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a);
    Qt::TextElideMode elideMode() const { return m_elide; }
    void setElideMode(Qt::TextElideMode mode);

    // The text as drawn at the current width.
    QString displayText() const;
    bool isElided() const { return displayText() != lineText(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QString lineText() const;
    void updateToolTip();

    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::TextElideMode m_elide = Qt::ElideRight;
};

} // namespace korvel
