/*
 * quilmipd's entry point. It parses the command line, then either runs a session or applies
 * configuration commands to the settings file. A session, continuous or a single --check, runs
 * under the single-instance guard: Session, HeadlessService and the signal bridge are wired
 * together, and the event loop runs until finished ends it with the exit code. --check refuses to
 * combine with --set, --password or --show. The configuration commands run in that order, set,
 * password, show, each only while the one before returned 0. set and password are refused while
 * the window program runs.
 */
#include "service/serviceprogram.h"

#include "app/signalbridge.h"
#include "app/singleinstance.h"
#include "core/buildconfig.h"
#include "monitor/connectionstate.h"
#include "monitor/iplookup.h"
#include "service/headlessservice.h"
#include "service/settingscommands.h"
#include "service/standarderror.h"
#include "session/session.h"
#include "store/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <functional>

namespace {
using Face = SingleInstanceGuard::Face;

QString appPath()
{
    // With its trailing '/', to which callers append file names.
    return QCoreApplication::applicationDirPath() + u'/';
}

QString dataPath()
{
    QString problem;
    const QString path = prepareDataPath(appPath(), problem);
    // The problem is reported, yet the returned path is still used.
    if (!problem.isEmpty())
        writeLine(LineLevel::Error,
                  QCoreApplication::translate("ServiceProgram", "Fehler: ") + problem);
    return path;
}

QString otherCopyRuns(Face face)
{
    return face == Face::Service
               ? QCoreApplication::translate("ServiceProgram",
                                             "QuilmIP läuft bereits als Dienst (quilmipd).")
               : QCoreApplication::translate(
                     "ServiceProgram",
                     "QuilmIP läuft bereits als Fensterprogramm (quilmip); der Dienst "
                     "startet erst, wenn es beendet ist.");
}

int runSession(HeadlessService::Run run)
{
    SingleInstanceGuard guard(userRuntimeFolder(), Face::Service);
    // The claim fails while another copy holds the guard; the message tells whether that copy is
    // the service or the window program.
    if (!guard.claim()) {
        writeLine(LineLevel::Error, otherCopyRuns(guard.firstCopyFace()));
        return otherFaceRunsExitCode;
    }
    InterfaceConnectionState connection;
    HttpIpLookup lookup(QLatin1String(BuildConfig::lookupHost));
    SessionOptions options;
    options.writeLogThrough = true;
    options.saveRunStateOnly = true;
    options.firstCheckCompares = run == HeadlessService::Run::SingleCheck;
    Session session(appPath(), dataPath(), connection, lookup, {}, Clock::system(), options);
    HeadlessService service(session, run);
    // finished ends the event loop, and its status becomes the return value of exec below.
    QObject::connect(&service, &HeadlessService::finished, qApp,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });

    SignalBridge signalBridge;
    QObject::connect(&signalBridge, &SignalBridge::terminationRequested, &service,
                     &HeadlessService::close);
    QObject::connect(&signalBridge, &SignalBridge::hangUpReceived, &service,
                     &HeadlessService::reload);
    // The signals of the bridge and the session arrive only once exec runs the event loop.
    service.start();
    return QCoreApplication::exec();
}

// The window writes every setting back at its close, over what a command wrote meanwhile; the
// service writes only its run state, and takes the change over on a reload. Only asked, never
// claimed: a service starting meanwhile must not be turned away.
int whileNoWindowRuns(const std::function<int()> &command)
{
    const std::optional<Face> running =
        SingleInstanceGuard(userRuntimeFolder(), Face::Service).runningFace();
    if (running == Face::Window) {
        writeLine(LineLevel::Error,
                  QCoreApplication::translate(
                      "ServiceProgram",
                      "Das Fensterprogramm läuft und schreibt beim Beenden alle "
                      "Einstellungen zurück: bitte dort ändern oder es zuvor beenden."));
        return otherFaceRunsExitCode;
    }
    const int status = command();
    // The hint to reload is printed only when the command succeeded and a service was found
    // running.
    if (status == 0 && running == Face::Service)
        std::printf("%s\n", qUtf8Printable(QCoreApplication::translate(
                                "ServiceProgram", "Der laufende Dienst übernimmt es mit: "
                                                  "systemctl --user reload quilmip")));
    return status;
}
} // namespace

int runServiceProgram(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "ServiceProgram",
        "QuilmIP als Dienst ohne Fenster: prüft die öffentliche IP-Adresse, führt das Logbuch und "
        "meldet jede Änderung per FTP, E-Mail und Web-Aufruf, mit denselben Dateien wie das "
        "Fensterprogramm. Ohne Angaben läuft der Dienst, bis SIGTERM oder SIGINT ihn beendet; "
        "SIGHUP liest die Einstellungen neu ein."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption check(
        QStringLiteral("check"),
        QCoreApplication::translate(
            "ServiceProgram",
            "Eine Prüfung, bei geänderter Adresse die Benachrichtigung, dann Ende. "
            "Status 0: Adresse gefunden, 1: keine gefunden, 2: gefunden, aber ein "
            "Fehler (etwa eine Benachrichtigung), 3: QuilmIP läuft bereits."));
    const QCommandLineOption set(
        QStringLiteral("set"),
        QCoreApplication::translate(
            "ServiceProgram",
            "Setzt eine Einstellung, zum Beispiel Einstellungen/Interval=5 (auch "
            "mehrmals). Ein Wert außerhalb des Bereichs wird abgelehnt (Status 2)."),
        QCoreApplication::translate("ServiceProgram", "ABSCHNITT/Schlüssel=Wert"));
    const QCommandLineOption password(
        QStringLiteral("password"),
        QCoreApplication::translate(
            "ServiceProgram",
            "Liest das Passwort für FTP, EMAIL, WEB oder PROXY ohne Echo vom Terminal "
            "(oder die erste Zeile der Standardeingabe) und speichert es wie die "
            "Einstellungsdatei es hält."),
        QStringLiteral("KANAL"));
    const QCommandLineOption show(
        QStringLiteral("show"),
        QCoreApplication::translate("ServiceProgram",
                                    "Zeigt die geltenden Einstellungen, jedes Passwort als ***."));
    parser.addOptions({check, set, password, show});

    // Positional arguments count as errors as well.
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        // Qt's own text only where a value is missing.
        const QString error =
            !parser.unknownOptionNames().isEmpty()
                ? QCoreApplication::translate("ServiceProgram", "Unbekannte Angabe: ") +
                      parser.unknownOptionNames().join(u' ')
            : !parser.positionalArguments().isEmpty()
                ? QCoreApplication::translate("ServiceProgram", "Unerwartete Angabe: ") +
                      parser.positionalArguments().join(u' ')
                : parser.errorText();
        std::fprintf(stderr, "quilmipd: %s\n%s\n", error.toUtf8().constData(),
                     qUtf8Printable(
                         QCoreApplication::translate("ServiceProgram", "Hilfe: quilmipd --help")));
        return commandRefused;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    const bool configures = parser.isSet(set) || parser.isSet(password) || parser.isSet(show);
    if (parser.isSet(check) && configures) {
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(QCoreApplication::translate(
                         "ServiceProgram",
                         "quilmipd: --check steht für sich, ohne --set, --password und --show.")));
        return commandRefused;
    }
    if (!configures) {
        // Qt's messages go to standard error only for a session run.
        routeQtMessagesToStandardError();
        return runSession(parser.isSet(check) ? HeadlessService::Run::SingleCheck
                                              : HeadlessService::Run::Service);
    }

    IniFile ini(settingsIniPath(dataPath()));
    int status = 0;
    if (parser.isSet(set))
        status = whileNoWindowRuns([&] { return setSettings(ini, parser.values(set)); });
    if (status == 0 && parser.isSet(password)) {
        const QStringList channels = parser.values(password);
        // Each channel is prompted and saved on its own, and the loop stops at the first non-zero
        // status. For example, "--password FTP --password WEB" asks twice.
        for (qsizetype i = 0; status == 0 && i < channels.size(); ++i)
            status = whileNoWindowRuns([&] { return setPassword(ini, channels[i]); });
    }
    // Runs after set and password, so it shows their changes.
    if (status == 0 && parser.isSet(show))
        status = showSettings(ini);
    return status;
}
