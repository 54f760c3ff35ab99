/*
 * Draws a one-line label from a stored text in which line breaks become spaces. The size hints are
 * measured from that line, and the text is cut to the contents width only when it is drawn.
 * setText, setElideMode, resizes and font or style changes each recompute the tooltip, which holds
 * the whole text only while displayText differs from the flattened line. Painting uses the style's
 * plain-string drawing, so the stored text is never read as markup.
 */
#include "ElidedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

namespace korvel {

QString plainToolTip(const QString &text)
{
    // Text that Qt would not guess as rich passes through unchanged. Otherwise escaping turns
    // "<b>x</b>" into "&lt;b&gt;x&lt;/b&gt;", and the paragraph wrapper makes the tooltip show
    // those literal characters, with pre-wrap keeping spaces and line breaks.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

ElidedLabel::ElidedLabel(QWidget *parent)
    : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : ElidedLabel(parent)
{
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    // An equal text returns early and skips the relayout and repaint.
    if (text == m_text) return;
    m_text = text;
    // The size hints depend on the text's width, so the layout must ask again.
    updateGeometry();
    updateToolTip();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment a)
{
    m_alignment = a;
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    updateToolTip();
    update();
}

QString ElidedLabel::lineText() const
{
    // One line: a line break in a stored text must not open a second one.
    QString t = m_text;
    // "\r\n" is replaced before the single characters, so one Windows line break gives one space,
    // not two.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t;
}

QString ElidedLabel::displayText() const
{
    const QString line = lineText();
    const int width = contentsRect().width();
    // With ElideNone or a line that fits, the line is returned unchanged, so isElided is false and
    // the tooltip stays empty.
    if (m_elide == Qt::ElideNone || fontMetrics().horizontalAdvance(line) <= width) return line;
    return fontMetrics().elidedText(line, m_elide, width);
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    return QSize(fm.horizontalAdvance(lineText()) + m.left() + m.right() + 2,
                 fm.height() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    // When cutting is allowed, the least width is that of the ellipsis alone, so the layout may
    // shrink the label down to "…".
    const int least = m_elide == Qt::ElideNone ? fm.horizontalAdvance(lineText())
                                               : fm.horizontalAdvance(QStringLiteral("…"));
    return QSize(least + m.left() + m.right() + 2, fm.height() + m.top() + m.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    // drawItemText with a plain string never interprets markup.
    style()->drawItemText(&p, contentsRect(), int(m_alignment) | Qt::TextSingleLine, opt.palette,
                          isEnabled(), displayText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    // A new width can change whether the text is cut, and so whether a tooltip is needed.
    updateToolTip();
}

void ElidedLabel::changeEvent(QEvent *e)
{
    QFrame::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        updateGeometry();
        updateToolTip();
    }
}

void ElidedLabel::updateToolTip()
{
    setToolTip(isElided() ? plainToolTip(m_text) : QString());
}

} // namespace korvel
