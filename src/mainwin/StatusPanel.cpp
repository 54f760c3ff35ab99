/*
 * Gives each status panel a sunken frame with small side margins, and keeps a six-panel bar in
 * step with a FolderSession. The panels are made and added once; after that, the session's signals
 * only rewrite their texts. Panel numbers outside 0 to 5 are ignored when reading and when
 * writing.
 */
#include "StatusPanel.h"

namespace korvel {

StatusPanel::StatusPanel(QWidget *parent) : ElidedLabel(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setContentsMargins(4, 0, 4, 0);
}

} // namespace korvel

#include "FolderSession.h"
#include "PageParts.h"
#include <QStatusBar>

namespace korvel {

MainStatusBar::MainStatusBar(FolderSession &session, QStatusBar *bar) : QObject(bar)
{
    bar->setObjectName(QStringLiteral("StatusBarAll"));
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 6; ++i) {
        m_panels[i] = new StatusPanel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusBarAllPanel%1").arg(i));
        if (i == 3)
            m_panels[i]->setFixedWidth(8);
        if (i == 5) // takes what is left and never widens the window
            m_panels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Only panel 5 gets stretch 1, so any extra width goes to it and the other panels stay as
        // wide as their text.
        bar->addWidget(m_panels[i], i == 5 ? 1 : 0);
    }
    FolderSession *s = &session;
    connect(s, &FolderSession::stampChanged, this,
            [this](const QString &stamp) { setText(0, QStringLiteral("更新 ： ") + stamp); });
    // A reload clears the stamp text only when the collection has no stored stamp; otherwise panel
    // 0 keeps what stampChanged last set.
    connect(s, &FolderSession::reloaded, this, [this, s] {
        if (s->collection().storedStamp().isEmpty())
            setText(0, QStringLiteral("更新 ： "));
    });
    // A load ends with empty panels 4 and 5; the totals follow.
    connect(s, &FolderSession::loadFinished, this, [this] {
        setText(4, QString());
        setText(5, QString());
    });
    connect(s, &FolderSession::titlesBuilt, this, [this](int count) {
        setText(4, groupCountText(count));
        setText(5, QString());
    });
    connect(s, &FolderSession::titleTotalsChanged, this, [this](const QString &t) { setText(5, t); });
    // The search status names its own panel; setText drops any number outside 0 to 5.
    connect(s, &FolderSession::searchStatusChanged, this, &MainStatusBar::setText);
    connect(s, &FolderSession::totalsReady, this, [this, s](qint64 rows, qint64 amount) {
        const ItemNames &n = s->names();
        // With 1200 rows, the panel shows the count caption, " ： ", then 1200 followed by the
        // count unit.
        setText(1, n.totalCountCaption() + QStringLiteral(" ： ") + QString::number(rows) + n.countUnit());
        setText(2, n.totalAmountCaption() + QStringLiteral(" ： ") + formatAmount(amount) + n.totalAmountUnit());
    });
}

QString MainStatusBar::text(int panel) const
{
    return panel >= 0 && panel <= 5 ? m_panels[panel]->text() : QString();
}

void MainStatusBar::setText(int panel, const QString &text)
{
    if (panel < 0 || panel > 5)
        return;
    // A panel cut short offers its whole text as a tooltip.
    m_panels[panel]->setText(text);
}

} // namespace korvel
