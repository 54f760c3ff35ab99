// korvelctl preview: the detail preview's page of one row, filled from the
// program's template (temp/detailspreviewhtml.tpm, made from the default
// when missing) exactly as the preview pane fills it, on standard output.
#include "Commands.h"

#include "ItemNames.h"
#include "PreviewTemplate.h"
#include "ProgramHome.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>

namespace korvel::cli {

int cmdPreview(const QStringList &args)
{
    QString dir;
    QStringList rest;
    for (const QString &a : args) {
        if (dir.isEmpty() && !a.startsWith(u"--")) dir = a;
        else rest << a;
    }
    bool ok = false;
    const int row = rest.size() == 1 ? rest[0].toInt(&ok) : -1;
    if (dir.isEmpty() || !ok) {
        err(QStringLiteral("使い方: korvelctl preview DIR ROW（ROW は rows の先頭の行番号）"));
        return ExitUsage;
    }
    if (!checkDir(dir))
        return ExitUsage;
    Rows rows;
    if (!loadRows(dir, rows))
        return ExitUnreadable;
    if (row < 0 || size_t(row) >= rows.size()) {
        err(QStringLiteral("その行番号の行はありません: ") + QString::number(row));
        return ExitUsage;
    }
    const ProgramPaths paths = resolveProgramPaths(QCoreApplication::applicationDirPath());
    QDir().mkpath(paths.tempDir);
    const TemplateFile t = readPreviewTemplate(paths.tempDir);
    if (!t.error.isEmpty()) {
        err(t.error);
        return ExitUnreadable;
    }
    const TemplateContext ctx =
        programTemplateContext(rows, ItemNames::read(dir), paths.homeDir, paths.tempDir, QDir(dir).absolutePath(),
                               readListSettings(dir).detailsCustomPath);
    out(FillTemplate(t.text, row, false, ctx));
    return ExitOk;
}

} // namespace korvel::cli
