// korvelctl: the command-line companion of korvel, for scripts, checks and
// benchmarks. Output is UTF-8.
#include "Commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace korvel::cli {

// The scan command, dispatched below.
int cmdScan(const QStringList &args); // CmdScan.cpp

// Writes the text as UTF-8 bytes exactly as given; no newline is added.
void out(const QString &text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
}

void err(const QString &text)
{
    // Standard output is flushed first, so when both streams go to one terminal, text appears in
    // the order of the calls.
    std::fflush(stdout);
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    // A newline is added only when the text lacks one, so each message ends its own line.
    if (!text.endsWith(QLatin1Char('\n'))) std::fputc('\n', stderr);
}

// For an unreadable file, prints the read error. For a file that failed at a line, prints the line
// number and its text. Prints nothing when the file loaded whole.
void reportLoadFailure(const QString &path, const LoadResult &r)
{
    if (r.unreadable())
        err(QStringLiteral("データファイルを読み込めませんでした: ") + path + QStringLiteral("\n") + r.readError);
    else if (!r.ok)
        err(QStringLiteral("エラーが発生しました\r\n") + path + QStringLiteral("\r\n")
            + QString::number(r.failedLine) + QStringLiteral("番目のデータを確認してください")
            + QStringLiteral("\r\n\r\n") + r.failedText);
}

// The result is copied out before reporting, so callers can tell an unreadable file from a partial
// read. rows keeps whatever was read.
bool loadRows(const QString &dir, Rows &rows, LoadResult *result)
{
    const QString path = QDir(dir).filePath(QStringLiteral("BaseData.dat"));
    const LoadResult r = readRowFile(path, rows);
    if (result) *result = r;
    reportLoadFailure(path, r);
    return r.ok;
}

// ReadOnly and ReadFailed both map to ExitUnreadable. Refused and Stopped map to ExitRefused,
// where a retry can succeed. A value outside the listed cases gives ExitWriteFailed.
int writeStatusCode(Collection::WriteStatus status)
{
    switch (status) {
    case Collection::WriteStatus::Done: return ExitOk;
    case Collection::WriteStatus::Invalid: return ExitUsage;
    case Collection::WriteStatus::ReadOnly:
    case Collection::WriteStatus::ReadFailed: return ExitUnreadable;
    case Collection::WriteStatus::Refused:
    case Collection::WriteStatus::Stopped: return ExitRefused;
    case Collection::WriteStatus::WriteFailed: return ExitWriteFailed;
    }
    return ExitWriteFailed;
}

bool parseFolderArgs(const QStringList &args, const QStringList &valueOptions, QString *dir,
                     QHash<QString, QString> *options)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option is taken only when a value follows it. A trailing value option falls to the
        // last branch, because it starts with "--". Only the first positional argument becomes
        // dir, a second is rejected, and a repeated option keeps its last value.
        if (valueOptions.contains(a) && i + 1 < args.size()) {
            options->insert(a, args[++i]);
        } else if (dir->isEmpty() && !a.startsWith(u"--")) {
            *dir = a;
        } else {
            err(QStringLiteral("不明な引数です: ") + a);
            return false;
        }
    }
    return true;
}

} // namespace korvel::cli

namespace {

// Printed to standard output for help, and to standard error after a missing or unknown command.
const char kUsage[] =
    "使い方: korvelctl COMMAND ...\n"
    "  rows DIR [--items N,N,...] [--mode display|group|groupmonth]\n"
    "  titles DIR\n"
    "  check DIR\n"
    "  append DIR N=VALUE ...\n"
    "  generate DIR --rows N [--seed S]\n"
    "  code TEXT ...\n"
    "  lookup DIR CODE ... [--plugin FILE] [--items N,N,...]\n"
    "      コードをプラグインで検索し、見つかった行を rows と同じ形式で出力する\n"
    "      （先頭の列は検索したコード）。プラグインは korvelctl と同じフォルダの DLL/ から、\n"
    "      データフォルダの検索優先順位（DownloadDll.dat）の順に使う。ないフォルダには\n"
    "      korvel と同じく ndlfetch、bibfetch、gbooksfetch の順で作る。--plugin で一つを指定できる\n"
    "  export DIR FILE --format csv-sjis|csv-utf16|csv-utf8|shn|lzh [--search 検索条件...]\n"
    "      search と同じ検索条件で、検索一覧の行だけを書き出す（lzh はフォルダ全体のバックアップ）\n"
    "  import DIR FILE [--check N,N,...] [--no-check] [--overwrite] [--old]\n"
    "  search DIR [--title T] [--author A] [--other-authors] [--keywords K] [--or] [--item N=VALUE]...\n"
    "      [--date-item N [--from Y/M/D] [--to Y/M/D]] [--codes FILE] [--items N,N,...]\n"
    "      検索ページと同じ条件で行を探し、rows と同じ形式で検索一覧の順に出力する\n"
    "  stats DIR --item N [--authors-merged] [--skip-unpurchased] [--skip-unread] [--skip-empty] [--sort K]\n"
    "      集計画面と同じ表（項目 N の値ごとの冊数・ページ数・定価・購入価格）をカンマ区切りで出力する\n"
    "  bulk DIR CODE ... [--plugin FILE] [--register]\n"
    "      一括登録と同じくコードを検索し、見つかった行の ISBN とタイトルを出力する。\n"
    "      --register で見つかった行をデータファイルに登録する\n"
    "  sort DIR [--key N[:down]]...\n"
    "      データ整列と同じく、保存順を最大6つのキー（先の --key が優先）で並べ替える。\n"
    "      キーを省くとフォルダに保存されたキーを使う。元に戻すためのデータを先に保存する\n"
    "  print DIR [search と同じ検索条件...] [--pdf FILE]\n"
    "      印刷プレビューと同じ検索一覧の印刷テキスト（見出し、区切り線、1行1冊）を出力する。\n"
    "      --pdf で印刷プレビューと同じページを PDF ファイルに書き出す。フォント、サイズ、用紙、\n"
    "      列の間隔などは印刷プレビューで最後に選んだ印刷設定（プログラムの Setting.ini）に従う\n"
    "  preview DIR ROW\n"
    "      詳細プレビューのページ（テンプレートに行 ROW の値を入れた HTML）を出力する\n"
    "  scan FILE ...\n"
    "      写真（JPEG、PNG など）と動画ファイルの本のバーコードを読み取り、1行に1冊のコードを出力する。\n"
    "      ISBN とその下の2段目（192 で始まる）がともに写っていれば 26 桁、なければ ISBN または JAN\n"
    "  help, --help, -h\n"
    "      この説明を表示する\n"
    "  --version\n"
    "      バージョンを表示する\n"
    "\n"
    "終了コード:\n"
    "  0  成功\n"
    "  1  データファイルを読み込めない（途中の行で読込に失敗した場合を含む）。lookup: 検索の回答を得られない・読めない。import: 復元できないバックアップ。scan: 読み込めないファイルがあった\n"
    "  2  引数の誤り、データフォルダがない\n"
    "  3  他の処理がデータファイルを変更または使用中のため中止（やり直すと成功する場合がある）\n"
    "  4  lookup: 行が見つからないコードがあった。bulk: 見つからないコードか正しくないコードがあった。export, print --pdf: 書き出す行がない（ファイルは作らない）。scan: バーコードが見つからない\n"
    "  5  書き込みに失敗（ディスクの空き容量不足、権限、サイズ制限など）\n";

} // namespace

// Picks the application class from the command, applies the test size limit, and dispatches on the
// first argument. Each command returns its own exit code.
int main(int argc, char **argv)
{
    // A write beyond the file size limit must fail with an error we can
    // report (and an exit status), not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // print --pdf draws text with fonts, which takes the GUI library; it
    // never shows a window, so it needs no display either.
    bool drawsPages = argc > 1 && std::strcmp(argv[1], "print") == 0;
    // pdf is set only when --pdf appears after the command word, so only "print ... --pdf" needs
    // drawing.
    bool pdf = false;
    for (int i = 2; drawsPages && i < argc; ++i) pdf = pdf || std::strcmp(argv[i], "--pdf") == 0;
    drawsPages = drawsPages && pdf;
    // scan plays video files through Qt Multimedia, which wants the GUI
    // library too (no window, so no display either).
    const bool needsGui = drawsPages || (argc > 1 && std::strcmp(argv[1], "scan") == 0);
    // The offscreen platform is set only when QT_QPA_PLATFORM is empty, so a value the caller set
    // is kept.
    if (needsGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Held through the base class, so whichever kind was built lives until main returns.
    const std::unique_ptr<QCoreApplication> app = needsGui ? std::make_unique<QGuiApplication>(argc, argv)
                                                           : std::make_unique<QCoreApplication>(argc, argv);
    // Tests reach the data file's size limit without writing 512 MB: it can
    // be lowered (never raised) for one run.
    if (const int limit = qEnvironmentVariableIntValue("KORVEL_TEST_MAX_READ_BYTES"); limit > 0)
        korvel::setMaxReadBytesForTesting(limit);
    // The first argument, the program name, is dropped.
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty()) {
        korvel::cli::err(QString::fromUtf8(kUsage));
        return korvel::cli::ExitUsage;
    }
    // The command word is removed, so each command function gets only its own arguments.
    const QString cmd = args.takeFirst();
    using namespace korvel::cli;
    if (cmd == u"rows") return cmdRows(args);
    if (cmd == u"titles") return cmdTitles(args);
    if (cmd == u"check") return cmdCheck(args);
    if (cmd == u"append") return cmdAppend(args);
    if (cmd == u"generate") return cmdGenerate(args);
    if (cmd == u"code") return cmdCode(args);
    if (cmd == u"lookup") return cmdLookup(args);
    if (cmd == u"export") return cmdExport(args);
    if (cmd == u"import") return cmdImport(args);
    if (cmd == u"search") return cmdSearch(args);
    if (cmd == u"stats") return cmdStats(args);
    if (cmd == u"bulk") return cmdBulk(args);
    if (cmd == u"sort") return cmdSort(args);
    if (cmd == u"print") return cmdPrint(args);
    if (cmd == u"preview") return cmdPreview(args);
    if (cmd == u"scan") return cmdScan(args);
    if (cmd == u"--version") {
        out(QStringLiteral("korvelctl %1\n").arg(QStringLiteral(KORVEL_VERSION)));
        return 0;
    }
    if (cmd == u"--help" || cmd == u"-h" || cmd == u"help") {
        out(QString::fromUtf8(kUsage));
        return 0;
    }
    // Unknown commands print the command and the full usage on standard error.
    err(QStringLiteral("不明なコマンドです: ") + cmd + u"\n"_qs + QString::fromUtf8(kUsage));
    return ExitUsage;
}
