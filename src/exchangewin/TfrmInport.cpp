#include "TfrmInport.h"

#include "FolderSession.h"
#include "ItemNames.h"
#include "Prompts.h"
#include "RowLine.h"
#include "StopFlag.h"
#include "TextFile.h"
#include "TfrmWait.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QString kCaption = QStringLiteral("コルベルPlus");
// The items of the duplicate check, in key order.
constexpr int kCheckItems[8] = {ISBN, Title, Volume, Author1, Publication, Labels, Size, Edition};

QString qtFilter(const FileFilter &f) { return f.label + QStringLiteral(" (") + f.pattern + QLatin1Char(')'); }

QStringList qtFilters(const QList<FileFilter> &filters)
{
    QStringList l;
    for (const FileFilter &f : filters) l << qtFilter(f);
    return l;
}

// The extension the filter writes ("" for "*.*").
QString filterSuffix(const FileFilter &f)
{
    const QString p = f.pattern;
    return p.startsWith(u"*.") && p != u"*.*" ? p.mid(2) : QString();
}

} // namespace

QList<FileFilter> backupFilters()
{
    return {{QStringLiteral("コルベルバックアップ　（*.lzh）"), QStringLiteral("*.lzh")},
            {QStringLiteral("コルベルバックアップ　（*.shn）"), QStringLiteral("*.shn")},
            {QStringLiteral("カンマ区切り（文字コード：Shift-JIS）　（*.csv）"), QStringLiteral("*.csv")},
            {QStringLiteral("カンマ区切り（文字コード：UNICODE）　（*.csv）"), QStringLiteral("*.csv")},
            {QStringLiteral("カンマ区切り（文字コード：UTF8）　（*.csv）"), QStringLiteral("*.csv")}};
}

QList<FileFilter> exportFilters() { return backupFilters().mid(1); }

QList<FileFilter> inportFilters()
{
    return {{QStringLiteral("コルベルバックアップ　（*.lzh）"), QStringLiteral("*.lzh")},
            {QStringLiteral("コルベルバックアップ　（*.shn）"), QStringLiteral("*.shn")},
            {QStringLiteral("CSV（カンマ区切り）　（*.csv）"), QStringLiteral("*.csv")},
            {QStringLiteral("テキスト（カンマ区切り）　（*.txt）"), QStringLiteral("*.txt")},
            {QStringLiteral("すべてのファイル　（*.*）"), QStringLiteral("*")}};
}

std::optional<ChosenFile> chooseSaveFile(QWidget *owner, const QString &dir, const QList<FileFilter> &filters)
{
    QFileDialog d(owner);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDirectory(dir);
    d.setOption(QFileDialog::HideNameFilterDetails);
    d.setNameFilters(qtFilters(filters));
    // A name typed without extension gets the one of the chosen filter; the
    // format follows the filter, whatever the name says.
    d.setDefaultSuffix(filterSuffix(filters.value(0)));
    QObject::connect(&d, &QFileDialog::filterSelected, &d, [&](const QString &f) {
        const int i = int(qtFilters(filters).indexOf(f));
        d.setDefaultSuffix(filterSuffix(filters.value(i)));
    });
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    return ChosenFile{d.selectedFiles().first(), int(qtFilters(filters).indexOf(d.selectedNameFilter()))};
}

QString chooseOpenFile(QWidget *owner, const QList<FileFilter> &filters)
{
    return QFileDialog::getOpenFileName(owner, QString(), QString(), qtFilters(filters).join(QStringLiteral(";;")),
                                        nullptr, QFileDialog::HideNameFilterDetails);
}

InportResult runInportWithProgress(FolderSession &session, const QString &path, bool old, QWidget *owner,
                                   Prompts &prompts)
{
    InportResult r;
    if (!QFileInfo::exists(path)) return r; // nothing happens, as with a vanished file
    const InportOptions options = inportOptionsFor(session.dataDir(), old);
    StopFlag() = false;
    QPointer<TfrmWait> wait = new TfrmWait(kCaption, owner);
    wait->show();
    QCoreApplication::processEvents();
    QElapsedTimer shown;
    shown.start();
    r = Inport(session.collection(), path, options, [&](int done, int total) {
        if (!wait || StopFlag()) return false;
        // The window is kept alive at a steady pace, not after every line.
        if (done == total || shown.elapsed() >= 40) {
            wait->setProgress(done, total);
            QCoreApplication::processEvents();
            shown.restart();
        }
        return wait && !StopFlag();
    });
    if (wait) wait->close();
    StopFlag() = false;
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
        const RestoreResult r = restoreBackup(path, m_session.dataDir());
        if (!r.ok) {
            m_prompts.error(r.message);
            BtnInport->setEnabled(true);
            return;
        }
        m_restored = true;
        m_changed = true;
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
    const auto chosen = m_save(m_owner, QString(), backupFilters());
    if (!chosen || chosen->path.isEmpty()) return;
    static const ExportFormat kFormats[] = {ExportFormat::Lzh, ExportFormat::ShnCopy, ExportFormat::CsvSjis,
                                            ExportFormat::CsvUtf16, ExportFormat::CsvUtf8};
    const ExportFormat format = kFormats[qBound(0, chosen->filter, 4)];
    const ExportResult r = backupDataFolder(m_session.dataDir(), m_session.collection().activePath(),
                                            m_session.rows(), chosen->path, format, m_session.names());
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
    const auto chosen = m_save(m_owner, m_session.dataDir(), exportFilters());
    if (!chosen || chosen->path.isEmpty()) return;
    static const ExportFormat kFormats[] = {ExportFormat::Shn, ExportFormat::CsvSjis, ExportFormat::CsvUtf16,
                                            ExportFormat::CsvUtf8};
    const ExportResult r =
        exportRows(m_session.rows(), *list, chosen->path, kFormats[qBound(0, chosen->filter, 3)], m_session.names());
    if (r.ok)
        m_prompts.information(exportDoneMessage(r));
    else
        m_prompts.error(r.error);
}

void ExchangeCommands::afterInport(bool restored)
{
    if (restored) {
        m_session.Load();
        return;
    }
    m_session.clearRowLists();
    m_session.MainShowRefresh();
}

bool ExchangeCommands::mnuMainAllInportClick()
{
    TfrmInport dialog(m_session, m_prompts, m_owner);
    dialog.setOpenFileChooser(m_open);
    dialog.exec();
    if (dialog.changed()) afterInport(dialog.restored());
    return dialog.changed();
}

void ExchangeCommands::inportFile(const QString &path)
{
    const InportResult r = runInportWithProgress(m_session, path, false, m_owner, m_prompts);
    if (r.changed()) afterInport(false);
}

} // namespace korvel
