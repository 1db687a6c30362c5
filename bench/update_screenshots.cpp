// Pictures of the update wizard's pages and of the information dialog for docs/.
// Usage: xvfb-run -a -s "-screen 0 1280x800x24" bench/update_screenshots DOCS_DIR
#include "session/session.h"
#include "support/fakenetwork.h"
#include "support/updateserver.h"
#include "ui/mainwindow.h"
#include "ui/programminfo.h"
#include "ui/updatewizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {
bool save(QWidget &widget, const QString &folder, const QString &name)
{
    QTest::qWait(200); // painted
    const bool saved = widget.grab().save(QDir(folder).filePath(name));
    std::printf("%s %s\n", qPrintable(name), saved ? "saved" : "NOT saved");
    return saved;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString docs = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    UpdateKey key;
    UpdateServer server;
    QString error;
    if (!key.create(error) || !server.start() ||
        !server.publish(key, QStringLiteral("5.0.1.0"), QByteArray(3 << 20, 'q'), error,
                        QStringLiteral("Mit der Installation erkennen Sie die "
                                       "Lizenzbedingungen von QuilmIP an.\\n\\n1. Nutzung ..."))) {
        std::fprintf(stderr, "update server: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir folder;
    QFile(folder.filePath(QStringLiteral("quilmip"))).open(QIODevice::WriteOnly);

    UpdateWizard wizard({server.fileUrl(), key.publicKey()}, {},
                        folder.filePath(QStringLiteral("quilmip")));
    wizard.show();
    QSignalSpy checked(&wizard, &UpdateWizard::checkFinished);
    checked.wait(30000);
    save(wizard, docs, QStringLiteral("update-1-found.png"));
    wizard.next();
    save(wizard, docs, QStringLiteral("update-2-whatsnew.png"));
    wizard.next();
    wizard.findChild<QRadioButton *>(QStringLiteral("acceptLicense"))->setChecked(true);
    save(wizard, docs, QStringLiteral("update-3-license.png"));
    wizard.next();
    save(wizard, docs, QStringLiteral("update-4-download.png"));
    QSignalSpy installed(&wizard, &UpdateWizard::installFinished);
    wizard.button(QWizard::CustomButton3)->click();
    installed.wait(60000);
    save(wizard, docs, QStringLiteral("update-5-complete.png"));
    wizard.close();

    UpdateKey otherKey;
    otherKey.create(error);
    UpdateWizard forged({server.fileUrl(), otherKey.publicKey()}, {},
                        folder.filePath(QStringLiteral("quilmip")));
    forged.show();
    QSignalSpy forgedChecked(&forged, &UpdateWizard::checkFinished);
    forgedChecked.wait(30000);
    save(forged, docs, QStringLiteral("update-not-genuine.png"));
    forged.close();

    QDir(folder.path()).mkpath(QStringLiteral("data"));
    FakeConnection connection;
    connection.connected = false;
    FakeLookup lookup;
    Session session(folder.path() + QLatin1Char('/'), folder.filePath(QStringLiteral("data/")),
                    connection, lookup);
    MainWindow window(session, folder.path() + QStringLiteral("/quilmip"));
    window.resize(900, 600);
    window.show();
    session.start();
    Programminfo info(runningProgramFacts(folder.path() + QLatin1Char('/')), &window);
    info.show();
    save(info, docs, QStringLiteral("programminfo.png"));
    return 0;
}
