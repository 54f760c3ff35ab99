#include "TfrmInport.h"

#include "FolderSession.h"
#include "ItemNames.h"
#include "Prompts.h"
#include "RowLine.h"
#include "StopFlag.h"
#include "TextFile.h"
#include "TfrmWait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QString kCaption = QStringLiteral("コルベルPlus");
// The items of the duplicate check, in key order.
constexpr int kCheckItems[8] = {ISBN, Title, Volume, Author1, Publication, Labels, Size, Edition};

// The strings the dialog is given: the caption, then the pattern in the
// half-width parentheses Qt reads it from (hidden in the list).
QStringList nameFilterStrings(const QList<FileFilter> &filters)
{
    QStringList l;
    for (const FileFilter &f : filters) l << f.label + QStringLiteral(" (") + f.pattern + QLatin1Char(')');
    return l;
}

// Gives the dialog its types. The dialog keeps and shows them
// whitespace-simplified, which turns the ideographic spaces of the captions
// into plain ones; its own type list (when it shows one) gets the captions
// back exactly as written.
void setTypes(QFileDialog &d, const QList<FileFilter> &filters)
{
    d.setOption(QFileDialog::HideNameFilterDetails);
    d.setNameFilters(nameFilterStrings(filters));
    if (auto *types = d.findChild<QComboBox *>(QStringLiteral("fileTypeCombo")); types && types->count() == filters.size())
        for (int i = 0; i < types->count(); ++i) types->setItemText(i, filters[i].label);
}

// The save dialog of the backup and the export. The chosen type is known
// by its row in the type list, never by its text: the dialog keeps its
// filters simplified and, with the patterns hidden, hands back the shown
// caption from selectedNameFilter(), which matches none of the strings it
// was given. The dialog's own widgets are used, so that the extension is
// added before the question whether to replace an existing file.
class SaveDialog : public QFileDialog {
public:
    SaveDialog(QWidget *owner, const QString &dir, const QList<FileFilter> &filters)
        : QFileDialog(owner), m_filters(filters)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        if (!dir.isEmpty()) setDirectory(dir);
        setTypes(*this, filters);
    }
    const QString &chosenPath() const { return m_path; }
    int chosenType() const { return m_type; }

protected:
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() != 1 || QFileInfo(files.first()).isDir()) {
            QFileDialog::accept(); // a folder name opens the folder
            return;
        }
        const int type = selectedType();
        if (type < 0) return; // no type, no format: nothing can be saved
        m_type = type;
        const QString typed = files.first();
        m_path = withExtension(typed, m_filters[type].extension);
        if (m_path == typed) {
            QFileDialog::accept(); // the dialog asks about an existing file itself
            return;
        }
        // The name the dialog saw is not the one written: ask about that one.
        if (QFileInfo::exists(m_path)
            && QMessageBox::warning(this, windowTitle(),
                                    tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(m_path).fileName()),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return;
        QDialog::accept();
    }

private:
    int selectedType() const
    {
        // A dialog that answers with one of its own filter strings is taken
        // at its word; one that answers with the shown caption is read from
        // its type list, whose rows are the filters in the order given.
        if (const int i = int(nameFilters().indexOf(selectedNameFilter())); i >= 0 && i < m_filters.size()) return i;
        if (const auto *types = findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            types && types->count() == m_filters.size())
            return types->currentIndex();
        return -1;
    }

    QList<FileFilter> m_filters;
    QString m_path;
    int m_type = -1;
};

// What the backup or the export writes for the chosen row, or nothing.
std::optional<ExportFormat> chosenFormat(const QList<SaveType> &types, const ChosenFile &chosen)
{
    if (chosen.filter < 0 || chosen.filter >= types.size()) return std::nullopt;
    return types[chosen.filter].format;
}

const QString kNoType = QStringLiteral("ファイルの種類を選んでください。");

} // namespace

QList<SaveType> backupTypes()
{
    return {{QStringLiteral("コルベルバックアップ　（*.lzh）"), ExportFormat::Lzh},
            {QStringLiteral("コルベルバックアップ　（*.shn）"), ExportFormat::ShnCopy},
            {QStringLiteral("カンマ区切り（文字コード：Shift-JIS）　（*.csv）"), ExportFormat::CsvSjis},
            {QStringLiteral("カンマ区切り（文字コード：UNICODE）　（*.csv）"), ExportFormat::CsvUtf16},
            {QStringLiteral("カンマ区切り（文字コード：UTF8）　（*.csv）"), ExportFormat::CsvUtf8}};
}

QList<SaveType> exportTypes()
{
    return {{QStringLiteral("コルベルバックアップ　（*.shn）"), ExportFormat::Shn},
            {QStringLiteral("カンマ区切り（文字コード：Shift-JIS）　（*.csv）"), ExportFormat::CsvSjis},
            {QStringLiteral("カンマ区切り（文字コード：UNICODE）　（*.csv）"), ExportFormat::CsvUtf16},
            {QStringLiteral("カンマ区切り（文字コード：UTF8）　（*.csv）"), ExportFormat::CsvUtf8}};
}

QList<FileFilter> saveFilters(const QList<SaveType> &types)
{
    QList<FileFilter> l;
    for (const SaveType &t : types) {
        const QString ext = exportExtension(t.format);
        l.append({t.label, QStringLiteral("*.") + ext, ext});
    }
    return l;
}

QList<FileFilter> inportFilters()
{
    return {{QStringLiteral("コルベルバックアップ　（*.lzh）"), QStringLiteral("*.lzh"), QString()},
            {QStringLiteral("コルベルバックアップ　（*.shn）"), QStringLiteral("*.shn"), QString()},
            {QStringLiteral("CSV（カンマ区切り）　（*.csv）"), QStringLiteral("*.csv"), QString()},
            {QStringLiteral("テキスト（カンマ区切り）　（*.txt）"), QStringLiteral("*.txt"), QString()},
            {QStringLiteral("すべてのファイル　（*.*）"), QStringLiteral("*"), QString()}};
}

QString withExtension(const QString &path, const QString &extension)
{
    if (extension.isEmpty() || hasExtension(path, extension)) return path;
    return path + (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + extension;
}

std::optional<ChosenFile> chooseSaveFile(QWidget *owner, const QString &dir, const QList<FileFilter> &filters)
{
    SaveDialog d(owner, dir, filters);
    if (d.exec() != QDialog::Accepted || d.chosenPath().isEmpty()) return std::nullopt;
    return ChosenFile{d.chosenPath(), d.chosenType()};
}

QString chooseOpenFile(QWidget *owner, const QList<FileFilter> &filters)
{
    // The chosen type plays no part: the import goes by the file's name.
    QFileDialog d(owner);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    setTypes(d, filters);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
    return d.selectedFiles().constFirst();
}

QString restoreDoneMessage(const QString &archive, const QStringList &files, const QString &keptIn, int rows)
{
    // A folder with many pictures would fill the screen: the first files
    // are named, the rest counted.
    constexpr int kNamed = 20;
    QString text = QStringLiteral("バックアップを復元しました。\r\n") + archive + QStringLiteral("\r\n\r\n");
    if (files.isEmpty()) {
        text += QStringLiteral("復元したファイルはありません。\r\n");
    } else {
        text += QStringLiteral("復元したファイル（") + QString::number(files.size()) + QStringLiteral("個）：\r\n");
        for (qsizetype i = 0; i < files.size() && i < kNamed; ++i) text += QStringLiteral("　") + files[i] + QStringLiteral("\r\n");
        if (files.size() > kNamed)
            text += QStringLiteral("　ほか") + QString::number(files.size() - kNamed) + QStringLiteral("個\r\n");
    }
    if (!keptIn.isEmpty())
        text += QStringLiteral("\r\n置き換える前のファイルはデータフォルダ内の「") + keptIn
                + QStringLiteral("」フォルダに残しました。元に戻すときはそこから戻してください。\r\n");
    return text + QStringLiteral("\r\n復元後のデータは") + QString::number(rows) + QStringLiteral("件です。");
}

namespace {

// The progress window of a long import or restore, kept alive at a steady
// pace (every 40 ms and at the end, not after every line); its stop button
// and closing it are read through StopFlag.
class ProgressWindow {
public:
    explicit ProgressWindow(QWidget *owner)
    {
        StopFlag() = false;
        m_wait = new TfrmWait(kCaption, owner);
        m_wait->show();
        QCoreApplication::processEvents();
        m_shown.start();
    }
    ~ProgressWindow()
    {
        if (m_wait)
            m_wait->close();
        StopFlag() = false;
    }
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;
    bool step(int done, int total)
    {
        if (!m_wait || StopFlag())
            return false;
        if (done == total || m_shown.elapsed() >= 40) {
            m_wait->setProgress(done, total);
            QCoreApplication::processEvents();
            m_shown.restart();
        }
        return m_wait && !StopFlag();
    }

private:
    QPointer<TfrmWait> m_wait;
    QElapsedTimer m_shown;
};

} // namespace

RestoreResult runRestoreWithProgress(FolderSession &session, const QString &archive, QWidget *owner, Prompts &prompts)
{
    RestoreResult r;
    {
        // Events are handled only while the archive is extracted beside the
        // folder; the files are moved in afterwards without a pause.
        ProgressWindow progress(owner);
        r = restoreBackup(archive, session.dataDir(), [&](int done, int total) { return progress.step(done, total); });
    }
    if (r.outcome == RestoreResult::Outcome::Stopped)
        prompts.information(r.message);
    else if (!r.ok)
        prompts.error(r.message);
    return r;
}

InportResult runInportWithProgress(FolderSession &session, const QString &path, bool old, QWidget *owner,
                                   Prompts &prompts)
{
    InportResult r;
    if (!QFileInfo::exists(path)) return r; // nothing happens, as with a vanished file
    const InportOptions options = inportOptionsFor(session.dataDir(), old);
    {
        ProgressWindow progress(owner);
        r = Inport(session.collection(), path, options, [&](int done, int total) { return progress.step(done, total); });
    }
    switch (r.outcome) {
    case InportResult::Outcome::NotFound: break;
    case InportResult::Outcome::Done: prompts.information(r.message); break;
    case InportResult::Outcome::Stopped: prompts.information(r.message); break;
    default: prompts.error(r.message); break;
    }
    return r;
}

// ---------------------------------------------------------------- dialog

TfrmInport::TfrmInport(FolderSession &session, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_session(session), m_prompts(prompts), m_choose(&chooseOpenFile)
{
    setObjectName(QStringLiteral("frmAllInport"));
    setWindowTitle(QStringLiteral("バックアップをインポート"));
    const ImportSettings s = readImportSettings(session.dataDir());
    const ItemNames &names = session.names();

    auto *v = new QVBoxLayout(this);
    ChkOld = new QCheckBox(QStringLiteral("コルベルPlus Ver1 のバックアップをインポートする"));
    ChkOld->setObjectName(QStringLiteral("ChkOld"));
    v->addWidget(ChkOld);
    chkCheck = new QCheckBox(QStringLiteral("重複チェックを行う"));
    chkCheck->setObjectName(QStringLiteral("chkCheck"));
    chkCheck->setChecked(s.check);
    v->addWidget(chkCheck);

    auto *groups = new QHBoxLayout;
    auto *checkGroup = new QGroupBox(QStringLiteral("重複チェック項目"));
    auto *cg = new QVBoxLayout(checkGroup);
    ClbCheck = new QListWidget;
    ClbCheck->setObjectName(QStringLiteral("ClbCheck"));
    for (int k = 0; k < 8; ++k) {
        auto *item = new QListWidgetItem(names.itemName(kCheckItems[k]), ClbCheck);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(s.compare[size_t(k)] ? Qt::Checked : Qt::Unchecked);
    }
    cg->addWidget(ClbCheck);
    groups->addWidget(checkGroup, 1);

    auto *overGroup = new QGroupBox(QStringLiteral("重複時の動作"));
    auto *og = new QVBoxLayout(overGroup);
    rbtnNoOverWrite = new QRadioButton(QStringLiteral("上書きしない"));
    rbtnNoOverWrite->setObjectName(QStringLiteral("rbtnNoOverWrite"));
    rbtnOverWrite = new QRadioButton(QStringLiteral("上書きする"));
    rbtnOverWrite->setObjectName(QStringLiteral("rbtnOverWrite"));
    (s.overWrite ? rbtnOverWrite : rbtnNoOverWrite)->setChecked(true);
    og->addWidget(rbtnNoOverWrite);
    og->addWidget(rbtnOverWrite);
    og->addStretch();
    groups->addWidget(overGroup);
    v->addLayout(groups);
    auto syncEnabled = [this] {
        ClbCheck->setEnabled(chkCheck->isChecked());
        rbtnNoOverWrite->setEnabled(chkCheck->isChecked());
        rbtnOverWrite->setEnabled(chkCheck->isChecked());
    };
    connect(chkCheck, &QCheckBox::toggled, this, syncEnabled);
    syncEnabled();

    auto *order = new QHBoxLayout;
    order->setSpacing(0);
    order->addWidget(new QLabel(QStringLiteral("データの並び順は")));
    auto *link = new QLabel(QStringLiteral("<a href=\"format\">「ｲﾝﾎﾟｰﾄﾌｫｰﾏｯﾄ.csv」</a>"));
    link->setObjectName(QStringLiteral("lblFormat"));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, &TfrmInport::openFormatSample);
    order->addWidget(link);
    order->addWidget(new QLabel(QStringLiteral("を参考にして下さい。")));
    order->addStretch();
    v->addLayout(order);
    v->addWidget(new QLabel(QStringLiteral("この設定は一括登録時にも使用されます。")));
    v->addWidget(new QLabel(QStringLiteral("LZH形式のファイルをインポートするときは設定に関わらず") + QStringLiteral("\n")
                            + QStringLiteral("全て上書きされます。")));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnInport = new QPushButton(QStringLiteral("インポート(&S)"));
    BtnInport->setObjectName(QStringLiteral("BtnInport"));
    BtnInport->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&X)"));
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnInport);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    connect(BtnInport, &QPushButton::clicked, this, &TfrmInport::BtnInportClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The eight items without a scroll bar, measured once the font and style
// the window shows with are known.
void TfrmInport::showEvent(QShowEvent *e)
{
    ClbCheck->setMinimumHeight(ClbCheck->sizeHintForRow(0) * ClbCheck->count() + 2 * ClbCheck->frameWidth() + 2);
    QDialog::showEvent(e);
}

void TfrmInport::writeSettings()
{
    ImportSettings s;
    s.check = chkCheck->isChecked();
    for (int k = 0; k < 8; ++k) s.compare[size_t(k)] = ClbCheck->item(k)->checkState() == Qt::Checked;
    s.overWrite = rbtnOverWrite->isChecked();
    writeImportSettings(m_session.dataDir(), s);
}

void TfrmInport::done(int result)
{
    writeSettings();
    QDialog::done(result);
}

// The format sample: the header line of the current item names as a CSV
// the user can open in a spreadsheet, written to the program's temp folder.
void TfrmInport::openFormatSample()
{
    const QString path = QDir(m_session.paths().tempDir).filePath(QStringLiteral("ｲﾝﾎﾟｰﾄﾌｫｰﾏｯﾄ.csv"));
    QString error;
    const QString text = joinCommaText(headerFields(m_session.names())) + QStringLiteral("\r\n");
    if (!writeFileAtomic(path, encodeText(text, TextEncoding::Cp932), &error)) {
        m_prompts.error(QStringLiteral("保存できませんでした。\r\n") + path + QStringLiteral("\r\n") + error);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TfrmInport::BtnInportClick()
{
    writeSettings();
    const QString path = m_choose ? m_choose(this, inportFilters()) : QString();
    if (path.isEmpty()) return; // the dialog stays open
    BtnInport->setEnabled(false);
    if (hasExtension(path, QStringLiteral("lzh"))) {
        const RestoreResult r = runRestoreWithProgress(m_session, path, this, m_prompts);
        if (!r.ok) {
            BtnInport->setEnabled(true);
            return;
        }
        m_restored = true;
        m_changed = true;
        m_restoredFrom = path;
        m_restoredFiles = r.written;
        m_restoredKeptIn = r.keptIn;
    } else {
        const InportResult r = runInportWithProgress(m_session, path, ChkOld->isChecked(), this, m_prompts);
        m_changed = r.changed();
    }
    BtnInport->setEnabled(true);
    accept();
}

// ---------------------------------------------------------------- commands

ExchangeCommands::ExchangeCommands(FolderSession &session, Prompts &prompts, QWidget *owner)
    : m_session(session), m_prompts(prompts), m_owner(owner), m_save(&chooseSaveFile), m_open(&chooseOpenFile)
{
}

void ExchangeCommands::mnuMainAllExportClick()
{
    const QList<SaveType> types = backupTypes();
    const auto chosen = m_save(m_owner, QString(), saveFilters(types));
    if (!chosen || chosen->path.isEmpty()) return;
    const std::optional<ExportFormat> format = chosenFormat(types, *chosen);
    if (!format) {
        m_prompts.error(kNoType);
        return;
    }
    const QString path = withExtension(chosen->path, exportExtension(*format));
    const ExportResult r = backupDataFolder(m_session.dataDir(), m_session.collection().activePath(),
                                            m_session.rows(), path, *format, m_session.names());
    if (r.ok)
        m_prompts.information(exportDoneMessage(r));
    else if (r.refusedTarget)
        m_prompts.warning(r.error);
    else
        m_prompts.error(r.error);
}

void ExchangeCommands::mnuMainExportClick(const RowList *list)
{
    // An empty list is told before the dialog: there is nothing to save,
    // and the chosen file would be left as it was.
    if (!list || list->empty()) {
        m_prompts.information(QStringLiteral("データがありません"));
        return;
    }
    const QList<SaveType> types = exportTypes();
    const auto chosen = m_save(m_owner, m_session.dataDir(), saveFilters(types));
    if (!chosen || chosen->path.isEmpty()) return;
    const std::optional<ExportFormat> format = chosenFormat(types, *chosen);
    if (!format) {
        m_prompts.error(kNoType);
        return;
    }
    const QString path = withExtension(chosen->path, exportExtension(*format));
    const ExportResult r = exportRows(m_session.rows(), *list, path, *format, m_session.names());
    if (r.ok)
        m_prompts.information(exportDoneMessage(r));
    else
        m_prompts.error(r.error);
}

void ExchangeCommands::afterInport(bool restored)
{
    // A restored backup is another file; an import's rows were announced
    // by the collection and the lists followed them already.
    if (restored)
        m_session.Load();
}

bool ExchangeCommands::mnuMainAllInportClick()
{
    TfrmInport dialog(m_session, m_prompts, m_owner);
    dialog.setOpenFileChooser(m_open);
    dialog.exec();
    if (dialog.changed()) afterInport(dialog.restored());
    // Told once the folder is read again, so the count is that of the
    // collection now shown.
    if (dialog.restored())
        m_prompts.information(
            restoreDoneMessage(dialog.restoredFrom(), dialog.restoredFiles(), dialog.restoredKeptIn(),
                               int(m_session.rows().size())));
    return dialog.changed();
}

void ExchangeCommands::inportFile(const QString &path)
{
    const InportResult r = runInportWithProgress(m_session, path, false, m_owner, m_prompts);
    if (r.changed()) afterInport(false);
}

} // namespace korvel
