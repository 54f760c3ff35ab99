/*
 * Compares each command's shown enabled state with what the session's command rule gives for the
 * window's current facts, then compares the visibility of the four page tabs with the same rule. A
 * failed QVERIFY2 returns from this helper at once, so later commands and tabs are not checked
 * after the first mismatch.
 */
#pragma once
// Checks that the main window shows what its command rule gives for the
// facts it has now: every command's action, menu or button, and the tabs.
#include "MainCommands.h"
#include "TfrmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QtTest>

namespace korvel::test {

// Call as verifyCommandsFollowTheRule(w, "when"); check QTest::currentTestFailed() after.
inline void verifyCommandsFollowTheRule(TfrmMain &w, const char *when)
{
    // The states are computed once from the facts at the moment of the call.
    const CommandStates states = w.session().commandStates(w.windowFacts());
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const Command c = Command(i);
        const QString name = commandObjectName(c);
        const QByteArray what = QByteArray(when) + ": " + name.toLatin1();
        QList<bool> shown;
        // Matches of all three kinds are gathered under one name, so a name on no control or on
        // two controls fails the size check.
        for (QAction *a : w.findChildren<QAction *>(name))
            shown << a->isEnabled();
        for (QMenu *m : w.findChildren<QMenu *>(name))
            shown << m->menuAction()->isEnabled();
        for (QAbstractButton *b : w.findChildren<QAbstractButton *>(name))
            shown << b->isEnabled();
        QVERIFY2(shown.size() == 1, what.constData());
        QVERIFY2(shown.first() == states[c], what.constData());
    }
    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    const std::pair<MainPage, const char *> tabs[] = {{MainPage::DataDir, "TabSheetDir"},
                                                      {MainPage::Category, "TabSheetKategorie"},
                                                      {MainPage::Find, "TabSheetFind"},
                                                      {MainPage::Download, "TabSheetDownload"}};
    for (const auto &[page, name] : tabs) {
        const QByteArray what = QByteArray(when) + ": " + name;
        // The tab index comes from the page widget's object name, so the order of the tabs does
        // not matter.
        const int index = pages->indexOf(pages->findChild<QWidget *>(QLatin1String(name)));
        QVERIFY2(pages->isTabVisible(index) == states.pageShown(page), what.constData());
    }
}

} // namespace korvel::test
