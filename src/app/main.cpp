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

} // namespace

int main(int argc, char **argv)
{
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
