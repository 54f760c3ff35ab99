/*
 * Edits a copy of four list colours. Each row shows a sample text on its colour, drawn in the
 * lists' text colour, and its button asks the picker for a new colour, starting from the current
 * one. A chosen colour is written into the copy through value() and the sample is repainted; the
 * caller reads colors() after the dialog closes.
 */
#include "DialogButtons.h"
#include "TfrmColor.h"
#include "IniFile.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvel {

TfrmColor::TfrmColor(const ListColors &colors, const QColor &fontColor, QWidget *parent)
    : QDialog(parent), m_colors(colors), m_font(fontColor)
{
    setObjectName(u"frmColor"_s);
    setWindowTitle(u"色の設定"_s);
    m_pick = [](const QColor &initial, QWidget *parent) { return QColorDialog::getColor(initial, parent); };

    static const char *const captions[] = {"背景", "1行目", "2行目", "セレクト行"};
    static const char *const names[] = {"shpColor", "shpListEvenColor", "shpListOddColor", "shpListSelectColor"};
    auto *grid = new QGridLayout;
    for (int s = 0; s < 4; ++s) {
        auto *label = new QLabel(QString::fromUtf8(captions[s]));
        m_swatch[s] = new QLabel(u"Aa あア亜"_s);
        m_swatch[s]->setObjectName(QLatin1String(names[s]));
        m_swatch[s]->setAlignment(Qt::AlignCenter);
        m_swatch[s]->setMinimumSize(120, 24);
        m_swatch[s]->setFrameShape(QFrame::Box);
        m_swatch[s]->setAutoFillBackground(true);
        auto *button = new QPushButton(u"色設定"_s);
        // Drops the "shp" prefix, so shpListOddColor gives btnListOddColor.
        button->setObjectName(u"btn"_s + QLatin1String(names[s]).mid(3));
        connect(button, &QPushButton::clicked, this, [this, s] {
            // With no picker set, the colour is invalid and the click changes nothing, just as a
            // cancelled choice does.
            const QColor chosen = m_pick ? m_pick(colorFromDelphi(value(Swatch(s))), this) : QColor();
            if (!chosen.isValid())
                return;
            value(Swatch(s)) = colorToDelphi(chosen);
            showSwatch(Swatch(s));
        });
        grid->addWidget(label, s, 0);
        grid->addWidget(m_swatch[s], s, 1);
        grid->addWidget(button, s, 2);
        showSwatch(Swatch(s));
    }

    QDialogButtonBox *buttons = okCancelButtons(this);

    auto *l = new QVBoxLayout(this);
    l->addLayout(grid);
    l->addWidget(buttons);
}

// Returns a reference into m_colors so the click handler writes in place; Select falls through to
// listSelectColor.
quint32 &TfrmColor::value(Swatch s)
{
    switch (s) {
    case Background: return m_colors.color;
    case Even: return m_colors.listEvenColor;
    case Odd: return m_colors.listOddColor;
    case Select: break;
    }
    return m_colors.listSelectColor;
}

void TfrmColor::showSwatch(Swatch s)
{
    // Window is the label's filled background, which setAutoFillBackground makes visible.
    QPalette pal = m_swatch[s]->palette();
    pal.setColor(QPalette::Window, colorFromDelphi(value(s)));
    pal.setColor(QPalette::WindowText, m_font);
    m_swatch[s]->setPalette(pal);
}

} // namespace korvel
