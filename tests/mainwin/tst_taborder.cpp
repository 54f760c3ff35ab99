// Tab goes through every dialog in reading order: each control that takes
// the keyboard is reached, and Tab never jumps back up and to the left
// (a control added late but placed early would). Each dialog is built on a
// real program home and shown, so the order is that of the laid-out window.
#include "MemoryCredentialStore.h"
#include "ProgramHomeFixture.h"
#include "RecordingPrompts.h"
#include "TfrmColor.h"
#include "TfrmDataDir.h"
#include "TfrmDataSort.h"
#include "TfrmEntrySet.h"
#include "TfrmISBNSearchSet.h"
#include "TfrmIndicationSet.h"
#include "TfrmInport.h"
#include "TfrmItemListSet.h"
#include "TfrmItemNameRevision.h"
#include "TfrmItemRevision.h"
#include "TfrmKategorieSave.h"
#include "TfrmKindCodeRevision.h"
#include "TfrmMain.h"
#include "TfrmStatistics.h"
#include "ListCommands.h"
#include "Settings.h"

#include <QAbstractButton>
#include <QtTest>

using namespace korvel;

namespace {

// The controls Tab stops at, in the order it does, from the dialog's first.
QList<QWidget *> tabChain(QWidget *dialog)
{
    QList<QWidget *> chain;
    for (QWidget *w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !chain.contains(w))
            chain << w;
    }
    return chain;
}

QString describe(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(w->metaObject()->className());
    if (const auto *b = qobject_cast<const QAbstractButton *>(w)) name += u'「' + b->text() + u'」';
    return name;
}

// Where Tab goes back: a first stop well below the top control, or a step to a
// control above and left of the last one.
QStringList backwardSteps(QWidget *dialog)
{
    QStringList out;
    const QList<QWidget *> chain = tabChain(dialog);
    // The first stop is where the eye starts, not the buttons at the foot.
    int top = dialog->height();
    for (QWidget *w : chain) top = std::min(top, w->mapTo(dialog, QPoint()).y());
    if (!chain.isEmpty() && chain.first()->mapTo(dialog, QPoint()).y() > top + dialog->height() / 4)
        out << u"starts at "_qs + describe(chain.first());
    for (qsizetype i = 1; i < chain.size(); ++i) {
        const QRect a(chain[i - 1]->mapTo(dialog, QPoint()), chain[i - 1]->size());
        const QRect b(chain[i]->mapTo(dialog, QPoint()), chain[i]->size());
        if (b.bottom() < a.top() - 4 && b.right() < a.left() - 4)
            out << describe(chain[i - 1]) + u" → "_qs + describe(chain[i]);
    }
    return out;
}

} // namespace

class TstTabOrder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyDialogInReadingOrder();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    test::RecordingPrompts m_prompts;
};

void TstTabOrder::initTestCase() { test::startProgramHome(m_home, m_paths, m_prompts); }

void TstTabOrder::everyDialogInReadingOrder()
{
    TfrmMain main(m_paths, &m_prompts);
    main.show();
    FolderSession &s = main.session();
    const QString dir = s.dataDir();
    test::MemoryCredentialStore passwords;
    ProxyPasswordStore proxyPasswords(passwords);
    const std::vector<std::pair<const char *, std::function<QDialog *()>>> dialogs = {
        {"TfrmColor", [&] { return new TfrmColor(ListColors{}, Qt::black, &main); }},
        {"TfrmDataDir", [&] { return new TfrmDataDir(m_paths.homeDir, m_prompts, &main); }},
        {"TfrmDataSort", [&] { return new TfrmDataSort(s.collection(), s.names(), m_prompts, &main); }},
        {"TfrmIndicationSet", [&] { return new TfrmIndicationSet(s.programIni(), IndicationState{}, s.names(), &main); }},
        {"TfrmItemListSet", [&] { return new TfrmItemListSet(dir, s.names(), TfrmItemListSet::TabBaseSet, &main); }},
        {"TfrmItemNameRevision", [&] { return new TfrmItemNameRevision(dir, &m_prompts, &main); }},
        {"TfrmItemRevision", [&] { return new TfrmItemRevision(s, [] { return RowList{}; }, {}, &main); }},
        {"TfrmKategorieSave", [&] { return new TfrmKategorieSave(dir, s.programIni(), m_prompts, &main); }},
        {"TfrmInport", [&] { return new TfrmInport(s, m_prompts, &main); }},
        {"TfrmVersion", [&] { return new TfrmVersion(m_paths.programDir, &main); }},
        {"TfrmEntrySet", [&] { return new TfrmEntrySet(s, &main); }},
        {"TfrmKindCodeRevision", [&] { return new TfrmKindCodeRevision(dir, s.names(), m_prompts, &main); }},
        {"TfrmStatisticsSet", [&] { return new TfrmStatisticsSet(s.names(), s.programIni(), &main); }},
        {"TfrmISBNSearchSet",
         [&] { return new TfrmISBNSearchSet(dir, s.programIni(), s.names(), proxyPasswords, m_prompts, &main); }},
    };
    QStringList faults;
    for (const auto &[name, make] : dialogs) {
        std::unique_ptr<QDialog> dlg(make());
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        if (qEnvironmentVariableIsSet("KORVEL_PRINT_TAB_CHAINS")) {
            QStringList names;
            for (QWidget *w : tabChain(dlg.get())) names << describe(w);
            qInfo("%s: %s", name, qPrintable(names.join(u", ")));
        }
        if (tabChain(dlg.get()).size() < 2) faults << QLatin1String(name) + u": Tab reaches no control"_qs;
        for (const QString &step : backwardSteps(dlg.get())) faults << QLatin1String(name) + u": "_qs + step;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(TstTabOrder)
#include "tst_taborder.moc"
