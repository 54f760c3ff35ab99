// The progress window of the collection's long work, driven for real: its
// stop button stops a change before the file is replaced, a load greys it,
// short work shows no window, and messages come after the window is gone.
#include "Collection.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "TfrmWait.h"
#include "WorkProgressWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <numeric>

using namespace korvel;

namespace {

// Notes whether a progress window was still up when a message came.
class WatchingPrompts : public test::RecordingPrompts {
public:
    bool windowUpAtMessage = false;
    void information(const QString &t) override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmWait *>(w) && w->isVisible()) windowUpAtMessage = true;
        RecordingPrompts::information(t);
    }
};

} // namespace

class TstWorkProgress : public QObject {
    Q_OBJECT
private slots:
    void init();
    void stopButtonStopsTheChange();
    void loadCannotBeStopped();
    void shortWorkShowsNoWindow();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WatchingPrompts> m_prompts;
    std::unique_ptr<Collection> m_col;
    std::unique_ptr<QWidget> m_owner;
    QByteArray m_before;
    std::vector<int> m_all;
};

void TstWorkProgress::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompts = std::make_unique<WatchingPrompts>();
    m_col = std::make_unique<Collection>(*m_prompts);
    m_col->setDataDir(m_dir->path());
    QStringList lines;
    for (int i = 0; i < 2000; ++i) {
        QStringList f(kLineFields);
        f[Title - 1] = QStringLiteral("本%1").arg(i);
        lines << joinCommaText(f);
    }
    QVERIFY(writeLines(m_col->dataFilePath(), lines));
    QVERIFY(m_col->LoadCollection().ok);
    m_before = fileBytes(m_col->dataFilePath());
    m_all.resize(2000);
    std::iota(m_all.begin(), m_all.end(), 0);
    m_owner = std::make_unique<QWidget>();
    m_owner->resize(400, 300);
    m_owner->show();
}

void TstWorkProgress::stopButtonStopsTheChange()
{
    WorkProgressWindow progress(m_owner.get(), 0);
    m_col->setWorkProgress(&progress);
    bool modal = false, clicked = false;
    QTimer::singleShot(0, this, [&] {
        TfrmWait *w = progress.window();
        QVERIFY(w && w->isVisible());
        modal = QApplication::activeModalWidget() == w;
        // KORVEL_SHOTS=<folder> keeps a picture of the window for a look.
        if (const QString shots = qEnvironmentVariable("KORVEL_SHOTS"); !shots.isEmpty()) {
            QCoreApplication::sendPostedEvents(); // the counter's new size laid out
            w->grab().save(shots + QStringLiteral("/work-progress.png"));
        }
        auto *stop = w->findChild<QPushButton *>(QStringLiteral("btnStop"));
        QVERIFY(stop && stop->isEnabled());
        QTest::mouseClick(stop, Qt::LeftButton);
        clicked = true;
    });
    QVERIFY(!m_col->ReviseItemOnRows(Publication - 1, QStringLiteral("版元"), m_all));
    QVERIFY(clicked);
    QVERIFY(modal); // the other windows take no input while the file is written
    QCOMPARE(m_col->lastWriteStatus(), Collection::WriteStatus::Stopped);
    QCOMPARE(fileBytes(m_col->dataFilePath()), m_before);
    QCOMPARE(m_col->rows()[5].itemString(Publication), QString());
    QVERIFY(!progress.window());
    QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("中止しました。データファイルは変更していません。")});
    QVERIFY(!m_prompts->windowUpAtMessage);

    // The next change runs to its end with the same window.
    QVERIFY(m_col->ReviseItemOnRows(Publication - 1, QStringLiteral("版元"), m_all));
    QCOMPARE(m_col->rows()[5].itemString(Publication), QStringLiteral("版元"));
    m_col->setWorkProgress(nullptr);
}

void TstWorkProgress::loadCannotBeStopped()
{
    WorkProgressWindow progress(m_owner.get(), 0);
    m_col->setWorkProgress(&progress);
    bool greyed = false, stayed = false;
    QTimer::singleShot(0, this, [&] {
        TfrmWait *w = progress.window();
        QVERIFY(w);
        greyed = !w->findChild<QPushButton *>(QStringLiteral("btnStop"))->isEnabled();
        QTest::keyClick(w, Qt::Key_Escape);
        w->close();
        stayed = w->isVisible();
    });
    QVERIFY(m_col->LoadCollection().ok);
    QVERIFY(greyed);
    QVERIFY(stayed);
    QCOMPARE(m_col->size(), 2000);
    QVERIFY(!progress.window());
    m_col->setWorkProgress(nullptr);
}

void TstWorkProgress::shortWorkShowsNoWindow()
{
    WorkProgressWindow progress(m_owner.get(), 60000);
    m_col->setWorkProgress(&progress);
    QVERIFY(m_col->ReviseItemOnRows(Publication - 1, QStringLiteral("版元"), m_all));
    QVERIFY(m_owner->findChildren<TfrmWait *>().isEmpty());
    m_col->setWorkProgress(nullptr);
}

QTEST_MAIN(TstWorkProgress)
#include "tst_workprogress.moc"
