// korvel: start-up. One running copy per user; a later start hands its
// parameters to it and ends.
#include <csignal>
#include "ProgramHome.h"
#include "SingleInstance.h"
#include "TfrmMain.h"
#include "TfrmSplash.h"
#include "WebPages.h"
#include <QApplication>
#include <QLocale>
#include <QTranslator>

#if __has_include("HostExports.h")
#include "HostExports.h"
#define KORVEL_HAVE_HOST_EXPORTS 1
#endif

int main(int argc, char **argv)
{
    // A write beyond the file size limit fails with a message instead of
    // ending the program with unsaved work.
    std::signal(SIGXFSZ, SIG_IGN);
    // The preview's web engine shares GL contexts and needs its scheme
    // before the application exists.
    korvel::prepareWebEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvel"));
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
    QObject::connect(&instance, &korvel::SingleInstance::handOverReceived, &main,
                     &korvel::TfrmMain::receiveHandOver);
    splash.close();
    main.showAsStored();
    return QApplication::exec();
}
