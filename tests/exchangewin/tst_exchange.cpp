// The exchange windows: the import dialog and its settings, the progress
// window and its stop button, and the main window's backup and export
// commands with the messages they give. Saves screenshots when
// KORVEL_SCREENSHOTS names a folder.
#include "FolderSession.h"
#include "HostExports.h"
#include "PluginHost.h"
#include "Lzh.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "Settings.h"
#include "TextFile.h"
#include "TfrmInport.h"
#include "TfrmWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace korvel;
using namespace Qt::StringLiterals;
using korvel::test::RecordingPrompts;

namespace {

void shoot(QWidget *w, const QString &name)
{
    const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
    if (out.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(out));
    w->grab().save(QDir(QString::fromLocal8Bit(out)).filePath(name));
}

QString csvOf(int rows)
{
    QString text = joinCommaText(headerFields(ItemNames())) + u"\r\n"_s;
    for (int i = 0; i < rows; ++i) {
        QStringList l(71);
        l[0] = QStringLiteral("978-4-00-%1").arg(i, 6, 10, QLatin1Char('0'));
        l[1] = QStringLiteral("取り込み%1").arg(i);
        l[4] = QString::number(i % 10 + 1);
        l[5] = QStringLiteral("著者%1").arg(i % 97);
        text += joinCommaText(l) + u"\r\n"_s;
    }
    return text;
}

TfrmWait *progressWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TfrmWait *>(w); t && t->isVisible()) return t;
    return nullptr;
}

} // namespace

class TstExchange : public QObject {
    Q_OBJECT
private slots:
    void init();
    void dialogShowsTheStoredSettingsAndWritesThemOnClose();
    void importShowsProgressAndStoresTheRows();
    void stopButtonKeepsTheRowsImportedBeforeTheStop();
    void chosenPathKeepsItsCaseAndTheFilterDecidesTheFormat();
    void failedBackupIsNeverReportedAsSaved();
    void archiveChosenInTheImportRestoresTheFolder();
    void exportWithoutAListSaysThereIsNoData();
    void pluginInportFuncImportsWithTheStoredSettings();

private:
    std::unique_ptr<FolderSession> open(const QString &name);
    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
};

void TstExchange::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_paths = {m_home->path(), m_home->path(), m_home->path() + u"/temp"_s};
    QDir().mkpath(m_paths.tempDir);
    m_prompts = RecordingPrompts();
}

std::unique_ptr<FolderSession> TstExchange::open(const QString &name)
{
    auto s = std::make_unique<FolderSession>(m_paths, m_prompts);
    s->setTitleFilterSource([] { return std::optional<RowFilter>(RowFilter{}); });
    CurrentDataDir dir = defaultDataDir(m_paths.homeDir);
    dir.name = name;
    dir.path = m_home->filePath(name);
    s->openFolder(dir, false);
    return s;
}

void TstExchange::dialogShowsTheStoredSettingsAndWritesThemOnClose()
{
    auto s = open(u"data"_s);
    ImportSettings stored;
    stored.check = true;
    stored.compare = {true, true, false, true, false, true, false, false};
    stored.overWrite = true;
    QVERIFY(writeImportSettings(s->dataDir(), stored));
    TfrmInport d(*s, m_prompts);
    QCOMPARE(d.windowTitle(), u"バックアップをインポート"_s);
    auto *list = d.findChild<QListWidget *>(u"ClbCheck"_s);
    QVERIFY(list);
    QCOMPARE(list->count(), 8);
    const QStringList names{u"ISBN"_s, u"タイトル"_s, u"巻"_s, u"作者1"_s, u"発行所"_s, u"レーベル"_s, u"サイズ"_s, u"版"_s};
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(list->item(k)->text(), names[k]);
        QCOMPARE(list->item(k)->checkState() == Qt::Checked, stored.compare[size_t(k)]);
    }
    QVERIFY(d.findChild<QRadioButton *>(u"rbtnOverWrite"_s)->isChecked());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    shoot(&d, u"import-dialog.png"_s);

    d.findChild<QCheckBox *>(u"chkCheck"_s)->setChecked(false);
    QVERIFY(!list->isEnabled());
    list->item(2)->setCheckState(Qt::Checked);
    d.findChild<QRadioButton *>(u"rbtnNoOverWrite"_s)->setChecked(true);
    d.reject();
    const ImportSettings after = readImportSettings(s->dataDir());
    QVERIFY(!after.check);
    QVERIFY(after.compare[2]);
    QVERIFY(!after.overWrite);
}

void TstExchange::importShowsProgressAndStoresTheRows()
{
    auto s = open(u"data"_s);
    const QString path = m_home->filePath(u"list.csv"_s);
    QVERIFY(writeFileAtomic(path, encodeText(csvOf(20000), TextEncoding::Cp932)));
    TfrmInport d(*s, m_prompts);
    d.setOpenFileChooser([&](QWidget *, const QList<FileFilter> &filters) {
        [&] { QCOMPARE(filters.size(), 5); }();
        return path;
    });
    d.show();
    bool seen = false;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        TfrmWait *w = progressWindow();
        if (!w || w->percent() == 0 || seen) return;
        seen = true;
        watch.stop();
        QCOMPARE(w->windowTitle(), u"コルベルPlus"_s);
        shoot(w, u"import-progress.png"_s);
    });
    watch.start();
    d.BtnInportClick();
    QVERIFY(seen);
    QVERIFY(d.changed());
    QCOMPARE(s->rows().size(), size_t(20000));
    QCOMPARE(m_prompts.texts().last(), u"20000件を追加しました。"_s);
}

void TstExchange::stopButtonKeepsTheRowsImportedBeforeTheStop()
{
    auto s = open(u"data"_s);
    const QString path = m_home->filePath(u"big.csv"_s);
    QVERIFY(writeFileAtomic(path, encodeText(csvOf(60000), TextEncoding::Utf16LE)));
    QTimer press;
    press.setInterval(5);
    connect(&press, &QTimer::timeout, this, [&press] {
        TfrmWait *w = progressWindow();
        if (w && w->percent() > 0) {
            press.stop();
            w->findChild<QPushButton *>(u"btnStop"_s)->click();
        }
    });
    press.start();
    const InportResult r = runInportWithProgress(*s, path, false, nullptr, m_prompts);
    QCOMPARE(int(r.outcome), int(InportResult::Outcome::Stopped));
    QVERIFY(r.appended > 0 && r.appended < 60000);
    Rows onDisk;
    QVERIFY(readRowFile(s->dataDir() + u"/BaseData.dat"_s, onDisk).ok);
    QCOMPARE(int(onDisk.size()), r.appended);
    QVERIFY(m_prompts.texts().last().startsWith(u"インポートを中止しました。"_s));
    QVERIFY(m_prompts.texts().last().contains(QString::number(r.appended) + u"件を追加"_s));
}

void TstExchange::chosenPathKeepsItsCaseAndTheFilterDecidesTheFormat()
{
    auto s = open(u"data"_s);
    const QString csv = m_home->filePath(u"list.csv"_s);
    QVERIFY(writeFileAtomic(csv, encodeText(csvOf(3), TextEncoding::Utf8)));
    runInportWithProgress(*s, csv, false, nullptr, m_prompts);
    ExchangeCommands commands(*s, m_prompts, nullptr);
    const QString target = m_home->filePath(u"Backups/MyCollection.CSV"_s);
    QDir().mkpath(QFileInfo(target).absolutePath());
    commands.setSaveFileChooser([&](QWidget *, const QString &, const QList<FileFilter> &f) {
        [&] { QCOMPARE(f.size(), 5); }();
        return std::optional<ChosenFile>(ChosenFile{target, 4}); // UTF8
    });
    m_prompts.clear();
    commands.mnuMainAllExportClick();
    QCOMPARE(m_prompts.texts(), QStringList{u"保存しました"_s});
    QVERIFY(QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(m_home->filePath(u"backups/mycollection.csv"_s)));
    QVERIFY(fileBytes(target).startsWith("\xEF\xBB\xBF"));
}

void TstExchange::failedBackupIsNeverReportedAsSaved()
{
    auto s = open(u"data"_s);
    ExchangeCommands commands(*s, m_prompts, nullptr);
    for (int filter : {0, 1, 2}) {
        commands.setSaveFileChooser([&](QWidget *, const QString &, const QList<FileFilter> &) {
            return std::optional<ChosenFile>(ChosenFile{m_home->filePath(u"no/such/folder/b.x"_s), filter});
        });
        m_prompts.clear();
        commands.mnuMainAllExportClick();
        QCOMPARE(m_prompts.shown.size(), size_t(1));
        QCOMPARE(m_prompts.shown[0].kind, u"error"_s);
        QVERIFY(!m_prompts.shown[0].text.contains(u"保存しました"_s));
    }
}

void TstExchange::archiveChosenInTheImportRestoresTheFolder()
{
    auto from = open(u"from"_s);
    const QString csv = m_home->filePath(u"list.csv"_s);
    QVERIFY(writeFileAtomic(csv, encodeText(csvOf(5), TextEncoding::Utf8)));
    runInportWithProgress(*from, csv, false, nullptr, m_prompts);
    const QString archive = m_home->filePath(u"BACKUP.LZH"_s);
    ExchangeCommands commands(*from, m_prompts, nullptr);
    commands.setSaveFileChooser(
        [&](QWidget *, const QString &, const QList<FileFilter> &) { return std::optional<ChosenFile>(ChosenFile{archive, 0}); });
    commands.mnuMainAllExportClick();
    QVERIFY(QFileInfo::exists(archive));

    auto to = open(u"to"_s);
    QCOMPARE(to->rows().size(), size_t(0));
    TfrmInport d(*to, m_prompts);
    d.setOpenFileChooser([&](QWidget *, const QList<FileFilter> &) { return archive; });
    d.BtnInportClick();
    QVERIFY(d.restored());
    to->Load();
    QCOMPARE(to->rows().size(), size_t(5));
    QCOMPARE(fileBytes(to->dataDir() + u"/BaseData.dat"_s), fileBytes(from->dataDir() + u"/BaseData.dat"_s));
}

void TstExchange::exportWithoutAListSaysThereIsNoData()
{
    auto s = open(u"data"_s);
    ExchangeCommands commands(*s, m_prompts, nullptr);
    bool asked = false;
    commands.setSaveFileChooser([&](QWidget *, const QString &, const QList<FileFilter> &) {
        asked = true;
        return std::optional<ChosenFile>();
    });
    commands.mnuMainExportClick(nullptr);
    QVERIFY(!asked);
    QCOMPARE(m_prompts.texts(), QStringList{u"データがありません"_s});
}

// A plug-in hands a file to InportFunc: it is imported with the folder's
// stored duplicate settings, the first version's form off.
void TstExchange::pluginInportFuncImportsWithTheStoredSettings()
{
    auto s = open(u"data"_s);
    const QString csv = m_home->filePath(u"plugin.csv"_s);
    QVERIFY(writeFileAtomic(csv, encodeText(csvOf(4), TextEncoding::Cp932)));
    ExchangeCommands commands(*s, m_prompts, nullptr);
    WindowHostUi ui(nullptr);
    ui.onInport = [&](const QString &path) { commands.inportFile(path); };
    PluginHost::instance().setUi(&ui);
    InportFunc(csv.toLocal8Bit().constData());
    InportFunc(csv.toLocal8Bit().constData()); // all duplicates now
    PluginHost::instance().setUi(nullptr);
    QCOMPARE(s->rows().size(), size_t(4));
    QCOMPARE(m_prompts.texts().last(), u"0件を追加しました。"_s);
}

QTEST_MAIN(TstExchange)
#include "tst_exchange.moc"
