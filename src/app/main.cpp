#include "app/restart.h"
#include "app/secretprocess.h"
#include "app/signalbridge.h"
#include "app/singleinstance.h"
#include "app/startlanguage.h"
#include "core/buildconfig.h"
#include "monitor/connectionstate.h"
#include "monitor/iplookup.h"
#include "net/curltransfer.h"
#include "session/session.h"
#include "store/settings.h"
#include "ui/errordisplay.h"
#include "ui/mainwindow.h"
#include "update/updateinstall.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSessionManager>
#include <cstdio>
#include <cstdlib>

namespace {
// Without a display the program still watches and logs, on Qt's offscreen platform. Returns
// whether it chose it, to be said once the language is known.
bool chooseOffscreenWithoutDisplay()
{
    if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        return false;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    keepSecretsOutOfCoreDumps();
    const bool offscreen = chooseOffscreenWithoutDisplay();
    CurlGlobal curl;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuilmIP"));
    QApplication::setApplicationVersion(QLatin1String(BuildConfig::productVersion));
    const QString appPath = QApplication::applicationDirPath() + QLatin1Char('/');
    applyStartLanguage(appPath);
    if (offscreen)
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(QCoreApplication::translate(
                         "main", "QuilmIP: keine Anzeige gefunden, das Programm läuft ohne "
                                 "Fenster (offscreen) weiter.")));
    QCommandLineParser commandLine;
    commandLine.setApplicationDescription(QCoreApplication::translate(
        "main", "QuilmIP prüft die öffentliche IP-Adresse des Rechners, führt ein Logbuch und "
                "meldet jede Änderung per FTP, E-Mail und Web-Aufruf. Ohne Desktop: "
                "quilmipd."));
    commandLine.addHelpOption();
    commandLine.addVersionOption();
    commandLine.process(app);
    // The window hides into the tray; only its close handler ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstanceGuard guard(userRuntimeFolder());
    if (!guard.claim()) {
        // The service has no window to bring forward; it keeps running, this copy ends.
        if (guard.firstCopyFace() == SingleInstanceGuard::Face::Service) {
            showInformation(nullptr,
                            QCoreApplication::translate(
                                "main", "QuilmIP läuft bereits als Dienst (quilmipd). Das "
                                        "Fenster öffnet sich erst, wenn der Dienst beendet ist "
                                        "(systemctl --user stop quilmip)."));
            return otherFaceRunsExitCode;
        }
        // A second copy: bring the first forward and end without a check, log line or save.
        if (guard.askFirstCopyToShow() == false)
            std::fprintf(stderr, "%s\n",
                         qPrintable(QCoreApplication::translate(
                             "main", "QuilmIP: Der Wayland-Compositor lässt das Fenster nicht "
                                     "nach vorn; es ist über das Tray-Symbol oder die "
                                     "Taskleiste erreichbar.")));
        showInformation(
            nullptr, QCoreApplication::translate("main", "Das Programm wird bereits ausgeführt"));
        return 0;
    }

    InterfaceConnectionState connection;
    HttpIpLookup lookup(QLatin1String(BuildConfig::lookupHost));
    // The running file, whatever its name: the one an update replaces and a restart starts.
    const QString programFile = QApplication::applicationFilePath();
    removeUpdateLeftovers(programFile);
    QString dataFolderProblem;
    const QString dataPath = prepareDataPath(appPath, dataFolderProblem);
    if (!dataFolderProblem.isEmpty())
        showStandardError(nullptr, dataFolderProblem);
    Session session(appPath, dataPath, connection, lookup);
    MainWindow window(session, programFile);
    // exit rather than quit: a close while an error box of the start waits comes before the main
    // loop, where quit goes unheard; exit also ends the box's own loop.
    QObject::connect(&window, &MainWindow::closed, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&guard, &SingleInstanceGuard::showRequested, &window, [&window, &guard] {
        window.bringForward([&guard](bool inFront) { guard.answerShow(inFront); });
    });

    SignalBridge signalBridge;
    QObject::connect(&signalBridge, &SignalBridge::terminationRequested, &window, &QWidget::close);
    QObject::connect(&signalBridge, &SignalBridge::hangUpReceived, &window, &QWidget::close);
    // The end of the desktop session closes the window like the user would, with its save.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &) { window.close(); });

    window.show();
    session.start();
    // Closed during the start: the close has saved, and no loop is left to end.
    const int exitCode = window.isClosed() ? 0 : app.exec();
    if (window.restartRequested())
        restartAfterEnd(guard, programFile);
    return exitCode;
}
