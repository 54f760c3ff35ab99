// korvel: start-up. One running copy per user; a later start hands its
// parameters to it and ends.
#include <csignal>
#include "ProgramHome.h"
#include "SingleInstance.h"
#include "TfrmMain.h"
#include "TfrmSplash.h"
#include "WebPages.h"
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <string_view>
#include <utility>

#if __has_include("HostExports.h")
#include "HostExports.h"
#define KORVEL_HAVE_HOST_EXPORTS 1
#endif

namespace {

// KORVEL_STARTUP_TIMES=1 writes when each stage of the start was reached
// (milliseconds since main and since the epoch, so a script can add the
// time before main); "exit" also ends the program once the totals are shown.
QElapsedTimer &startClock()
{
    static QElapsedTimer clock;
    return clock;
}

void startupMark(const char *stage)
{
    static const bool on = !qEnvironmentVariableIsEmpty("KORVEL_STARTUP_TIMES");
    if (!on) return;
    std::fprintf(stderr, "korvel start-up: %-12s %6lld ms (epoch %lld)\n", stage,
                 static_cast<long long>(startClock().elapsed()),
                 static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stderr);
}

const char kHelp[] =
    "使い方: korvel [/i CODES | /f isbn=CODES]\n"
    "  蔵書管理のウィンドウを開く。すでに起動しているときは、そのウィンドウを前面に出し、\n"
    "  引数を渡して終わる。\n"
    "  /i CODES        一括登録のページを開き、コード欄に CODES を入れる\n"
    "  /f isbn=CODES   検索のページを開き、CODES を検索する\n"
    "  -h, --help      この説明を表示して終わる\n"
    "  -v, --version   バージョンを表示して終わる\n"
    "\n"
    "環境変数:\n"
    "  KORVEL_HOME     設定・データフォルダの一覧・一時ファイルを置くフォルダ\n"
    "                  （既定はプログラムのフォルダ、書き込めなければ ~/.local/share/korvel）\n"
    "\n"
    "korvelctl(1) はデータフォルダをコマンドラインから扱う。\n";

// --help and --version answer before any application object exists, so
// they work without a display (and never reach the running copy).
bool answerInfoOption(int argc, char **argv)
{
    if (argc < 2) return false;
    const std::string_view a = argv[1];
    if (a == "--help" || a == "-h") {
        std::fputs(kHelp, stdout);
        return true;
    }
    if (a == "--version" || a == "-v") {
        std::printf("korvel %s\n", KORVEL_VERSION);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (answerInfoOption(argc, argv))
        return 0;
    startClock().start();
    // A write beyond the file size limit fails with a message instead of
    // ending the program with unsaved work.
    std::signal(SIGXFSZ, SIG_IGN);
    // The preview's web engine shares GL contexts and needs its scheme
    // before the application exists.
    korvel::prepareWebEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvel"));
    startupMark("application");
#ifdef KORVEL_HAVE_HOST_EXPORTS
    korvel::linkHostExports();
#endif

    const QStringList args = QApplication::arguments();
    const QStringList params = args.mid(1);

    korvel::SingleInstance instance;
    if (!instance.listen()) {
        // Another copy runs: it comes to the front, and takes the command
        // when there are two parameters.
        korvel::HandOver h{QApplication::applicationFilePath(), QString(), QString()};
        if (params.size() >= 2) {
            h.param1 = params.at(0);
            h.param2 = params.at(1);
        }
        instance.sendToRunning(h);
        return 0;
    }

    // Standard buttons read はい / いいえ / キャンセル.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QTranslator qtJa;
    if (korvel::loadQtJapanese(qtJa))
        QApplication::installTranslator(&qtJa);

    korvel::TfrmSplash splash;
    splash.show();
    QApplication::processEvents();

    const korvel::ProgramPaths paths =
        korvel::resolveProgramPaths(QApplication::applicationDirPath());
    korvel::TfrmMain main(paths, nullptr, params);
    startupMark("window built");
    bool totalsShown = false;
    QObject::connect(&main.session(), &korvel::FolderSession::totalsReady, &main, [&totalsShown, &main](qint64 rows) {
        // The totals of the folder, not those of the empty start.
        if (rows == 0 && main.session().rows().size() > 0) return;
        if (std::exchange(totalsShown, true)) return;
        startupMark("totals");
        if (qEnvironmentVariable("KORVEL_STARTUP_TIMES") == QLatin1String("exit"))
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    QObject::connect(&instance, &korvel::SingleInstance::handOverReceived, &main,
                     &korvel::TfrmMain::receiveHandOver);
    splash.close();
    main.showAsStored();
    QTimer::singleShot(0, &main, [] { startupMark("window shown"); });
    return QApplication::exec();
}
