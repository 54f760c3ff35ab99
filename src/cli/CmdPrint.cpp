// korvelctl print: the search list as the print preview prints it. Without
// --pdf, the print text (header, dashes, one line per row, fitted to the
// stored column widths) on standard output; with --pdf FILE, the preview's
// pages drawn into a PDF file. Both follow the program's print settings
// (font, size, paper, column gap, lines kept together). The search options
// are those of korvelctl search; without them every row is listed.
#include "Commands.h"

#include "ItemNames.h"
#include "PrintPages.h"
#include "PrintText.h"
#include "ProgramHome.h"
#include "Search.h"
#include "SearchOptions.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QSaveFile>

namespace korvel::cli {

namespace {

// The preview lays its pages out at the screen's resolution; without a
// screen, the common one.
constexpr int kPrintDpi = 96;

int writePdf(const QString &path, const PrintText &text, const PrintSettings &settings)
{
    QPageSize paper = printPaper(settings.paper);
    if (!paper.isValid()) paper = QPageSize(QPageSize::A4);
    PrintPageSetup setup;
    setup.fontName = settings.fontName.isEmpty() ? defaultPrintFontName() : settings.fontName;
    setup.fontSize = settings.fontSize;
    setup.paperMm = landscapeMillimetres(paper);
    setup.dpi = kPrintDpi;
    setup.keepLinesTogether = settings.keepLinesTogether;
    PrintPages pages;
    if (!pages.layOut(text.lines, setup)) {
        err(QStringLiteral("印刷の設定のフォントサイズが使えません: ") + QString::number(settings.fontSize));
        return ExitUsage;
    }

    // Written whole or not at all: an old file stays as it was on failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        err(QStringLiteral("ファイルを作成できませんでした: ") + path + QStringLiteral("\n") + file.errorString());
        return ExitWriteFailed;
    }
    bool ok = false;
    {
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("korvel"));
        pdf.setPageSize(paper);
        pdf.setPageOrientation(QPageLayout::Landscape);
        ok = pages.print(pdf);
    }
    if (!ok || !file.commit()) {
        file.cancelWriting();
        err(QStringLiteral("PDF を書き込めませんでした: ") + path + QStringLiteral("\n") + file.errorString());
        return ExitWriteFailed;
    }
    return ExitOk;
}

} // namespace

int cmdPrint(const QStringList &arguments)
{
    QStringList args = arguments;
    SearchCriteria criteria;
    QString error;
    bool searching = false;
    if (!takeSearchOptions(args, criteria, &error, &searching)) {
        err(error);
        return ExitUsage;
    }
    QString dir;
    QHash<QString, QString> options;
    const QString usage = QStringLiteral("使い方: korvelctl print DIR [検索条件...] [--pdf FILE]");
    if (!parseFolderArgs(args, {QStringLiteral("--pdf")}, &dir, &options) || dir.isEmpty()) {
        err(usage);
        return ExitUsage;
    }
    const QString pdf = options.value(QStringLiteral("--pdf"));
    if (options.contains(QStringLiteral("--pdf")) && pdf.isEmpty()) {
        err(usage);
        return ExitUsage;
    }
    if (!pdf.isEmpty() && !qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        err(QStringLiteral("--pdf にはフォントを扱える環境が必要です"));
        return ExitUsage;
    }
    if (!checkDir(dir))
        return ExitUsage;

    Rows rows;
    if (!loadRows(dir, rows))
        return ExitUnreadable;
    const ItemNames names = ItemNames::read(dir);
    const ListSettings lists = readListSettings(dir);
    RowList list;
    if (searching) {
        list = SearchRows(rows, criteria, AmountSettings{}, lists, names.singleVolumeMarker());
    } else {
        list.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            list[i] = int(i);
    }
    const ProgramPaths paths = resolveProgramPaths(QCoreApplication::applicationDirPath());
    const PrintSettings settings = readPrintSettings(paths.tempDir + QStringLiteral("/Setting.ini"));
    const PrintText text = withColumnGap(
        BuildListPrintText(BuildListColumns(ListKind::Find, dir, names), {}, rows, list, ListTextUnits::from(names)),
        settings.columnGap);
    if (text.leftOut > 0)
        err(QString::number(text.leftOut) + QStringLiteral("行は印刷の上限を超えるため含まれていません"));

    if (!pdf.isEmpty()) {
        // The window prints nothing for an empty search list either.
        if (list.empty()) {
            err(QStringLiteral("印刷する行がありません（ファイルは作成していません）"));
            return ExitNotFound;
        }
        return writePdf(pdf, text, settings);
    }
    QString all;
    for (const QString &line : text.lines)
        all += line + QLatin1Char('\n');
    out(all);
    return ExitOk;
}

} // namespace korvel::cli
