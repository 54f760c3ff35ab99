/*
 * Builds the frameless, always-on-top splash window: a white boxed frame holding the program name
 * in bold at twice the label's point size, above a loading line and a wait line, placed at the
 * centre of the primary screen.
 */
#include "TfrmSplash.h"
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace korvel {

TfrmSplash::TfrmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("コルベル"));
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setStyleSheet(QStringLiteral("QFrame { background: white; }"));
    auto *title = new QLabel(QStringLiteral("コルベル"), frame);
    QFont f = title->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    title->setFont(f);
    auto *loading = new QLabel(QStringLiteral("読み込み中・・・"), frame);
    loading->setObjectName(QStringLiteral("lblLoading"));
    auto *wait = new QLabel(QStringLiteral("しばらくお待ちください"), frame);
    wait->setObjectName(QStringLiteral("lblWait"));
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(32, 24, 32, 24);
    inner->addWidget(title, 0, Qt::AlignCenter);
    inner->addSpacing(12);
    inner->addWidget(loading, 0, Qt::AlignCenter);
    inner->addWidget(wait, 0, Qt::AlignCenter);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // adjustSize must come first: rect() has the laid-out size only after it, and centring uses
    // it. With no primary screen the window stays where Qt puts it.
    adjustSize();
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

} // namespace korvel
