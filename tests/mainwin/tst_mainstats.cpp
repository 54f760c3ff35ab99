// The main window's commands for statistics, data sort and printing: they
// are on, open their windows on the open folder, and a data sort reaches
// the file and the lists.
#include "MainTestRows.h"
#include "RecordingPrompts.h"
#include "ProgramHomeFixture.h"
#include "TfrmDataSort.h"
#include "TfrmMain.h"
#include "TfrmStatistics.h"
#include "TextFile.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace korvel;
using korvel::test::RecordingPrompts;

// init builds a fresh program home through the shared fixture before each case and cleanup deletes
// it, so every window starts from its own home.
class TstMainStats : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_home.reset(); }
    void commandsOpenTheirWindows();

private:
    // Runs `f` on the modal dialog of type Dlg once it is shown.
    template <class Dlg> void whenOpened(std::function<void(Dlg *)> f)
    {
        // The zero timer fires in the first event loop run after the trigger, which is the modal
        // dialog's own. QTRY_VERIFY spins until the active modal widget is a Dlg, and f must end
        // the dialog so that trigger() can return.
        QTimer::singleShot(0, this, [f] {
            QTRY_VERIFY(qobject_cast<Dlg *>(QApplication::activeModalWidget()));
            f(qobject_cast<Dlg *>(QApplication::activeModalWidget()));
        });
    }
    // Owns the temporary home; resetting it in cleanup removes the folder after each case.
    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
};

void TstMainStats::init()
{
    test::startProgramHome(m_home, m_paths, m_prompts);
}

void TstMainStats::commandsOpenTheirWindows()
{
    const QString data = m_home->filePath(QStringLiteral("data"));
    // Alpha has volumes 2 and 1, in that file order, and Beta has volume 1, by two different
    // authors.
    QVERIFY(test::writeCollection(data, {{"Beta", "1", "乙", "1000", "10"},
                                         {"Alpha", "2", "甲", "500", "10"},
                                         {"Alpha", "1", "甲", "700", "10"}}));
    TfrmMain w(m_paths, &m_prompts);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Both commands must be on in the menu and on the toolbar as soon as a folder with rows is
    // open.
    for (const char *name : {"mnuMainStatistics", "TBtnStatistics", "mnuMainDataSort", "TBtnMainDataSort"})
        QVERIFY2(w.findChild<QAction *>(QLatin1String(name))->isEnabled(), name);
    // Printing prints the search list, which is empty.
    QVERIFY(!w.findChild<QAction *>(QStringLiteral("mnuMainPrint"))->isEnabled());

    int entries = -1;
    // Statistics by first author: 甲 and 乙 give two table entries.
    whenOpened<TfrmStatistics>([&entries](TfrmStatistics *s) {
        s->chooseItem(Author1);
        entries = int(s->table().size());
        s->reject();
    });
    w.findChild<QAction *>(QStringLiteral("TBtnStatistics"))->trigger();
    // trigger() returns only after the lambda has rejected the dialog, so entries is already set
    // when it is compared.
    QCOMPARE(entries, 2);

    auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView"));
    QVERIFY(tree && tree->topLevelItemCount() > 0);
    tree->setCurrentItem(tree->topLevelItem(0));
    const size_t titles = w.session().titleList().size();
    QCOMPARE(titles, size_t(2));
    // The keys are chosen by the item number each combo entry stores as its data: Title first,
    // then Volume.
    whenOpened<TfrmDataSort>([](TfrmDataSort *d) {
        auto *key1 = d->findChild<QComboBox *>(QStringLiteral("comSort1"));
        key1->setCurrentIndex(key1->findData(int(Title)));
        auto *key2 = d->findChild<QComboBox *>(QStringLiteral("comSort2"));
        key2->setCurrentIndex(key2->findData(int(Volume)));
        d->BtnOKClick();
    });
    w.findChild<QAction *>(QStringLiteral("mnuMainDataSort"))->trigger();
    // The rows become Alpha 1, Alpha 2, Beta. The file's first line must be the Alpha 1 row,
    // proving the sort was written to disk, and undo is turned on.
    const Rows &rows = w.session().rows();
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].itemString(Title) + rows[0].itemString(Volume), QStringLiteral("Alpha1"));
    QCOMPARE(rows[2].itemString(Title), QStringLiteral("Beta"));
    QCOMPARE(readLines(data + QStringLiteral("/BaseData.dat")).first(), test::rowLine({"Alpha", "1", "甲", "700", "10"}));
    QVERIFY(w.findChild<QAction *>(QStringLiteral("mnuMainUndo"))->isEnabled());
    // The tree and the title list are built again over the new order.
    QCOMPARE(w.session().titleList().size(), titles);
    // No message of any kind was shown along the way.
    QVERIFY(m_prompts.shown.empty());
}

QTEST_MAIN(TstMainStats)
#include "tst_mainstats.moc"
