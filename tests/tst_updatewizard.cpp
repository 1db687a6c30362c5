/*
 * Drives the update wizard end to end, the way a user clicks through it. Each test publishes or
 * signs an update description in the server's secure folder and opens the wizard on a fresh
 * temporary program folder that holds an old script. `openWizard` waits for `checkFinished`, so
 * every test starts once the version check is over. `goToDownloadPage` clicks Next, accepting a
 * licence on the way, until the download page shows. Installs start with `CustomButton3` and are
 * awaited through `installFinished`. Failed installs must leave the script and the folder listing
 * as they were.
 */
#include "core/buildconfig.h"
#include "support/skiporfail.h"
#include "support/testfiles.h"
#include "support/updateserver.h"
#include "ui/updatewizard.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
// Root writes into any folder: there a read-only bind mount makes the program folder
// unwritable. The mount lives in a mount namespace of this process alone, entered before any
// thread exists, so that every thread sees it and it ends with the process.
bool g_privateMounts = false;

// Acts only for root. `unshare` gives the process its own mount namespace, and remounting "/"
// recursively as private keeps mounts made here from spreading to the host. If either call fails,
// `g_privateMounts` stays false and `ReadOnlyFolder` cannot mount.
void enterPrivateMountNamespace()
{
    if (geteuid() != 0)
        return;
    g_privateMounts = unshare(CLONE_NEWNS) == 0 &&
                      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Makes a folder unwritable for this process until destroyed.
class ReadOnlyFolder
{
public:
    // Without root, dropping the owner's write bit is enough. Root ignores permission bits, so the
    // folder is bind-mounted onto itself and the bind is then remounted read-only; the read-only
    // flag takes effect only through that second remount call.
    explicit ReadOnlyFolder(const QString &path) : m_path(QFile::encodeName(path))
    {
        if (geteuid() != 0) {
            m_ok = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
            return;
        }
        // `m_mounted` is set once the bind succeeds, even if the remount then fails, so the
        // destructor still removes the bind.
        m_mounted = g_privateMounts &&
                    mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0;
        m_ok = m_mounted && mount(nullptr, m_path.constData(), nullptr,
                                  MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    // A lazy detach removes the mount even while something still uses it. The non-root path
    // restores read, write and execute for the owner, so `QTemporaryDir` can delete the folder
    // afterwards.
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            umount2(m_path.constData(), MNT_DETACH);
        else
            QFile::setPermissions(QFile::decodeName(m_path),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // False when root has no private namespace or a mount call failed; the folder may then still
    // be writable.
    bool ok() const { return m_ok; }

private:
    QByteArray m_path;
    bool m_mounted = false;
    bool m_ok = false;
};

// Hidden entries are listed too, so a leftover dot file from an install also breaks the
// comparisons.
QStringList folderListing(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

// The update wizard against a local update folder under PHP's built-in server, driven like a
// user drives it.
class TestUpdateWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checkOutcome_data();
    void checkOutcome();
    void completeUpdateAndRestart();
    void licenseMustBeAccepted();
    void downloadFailureLeavesProgramUntouched_data();
    void downloadFailureLeavesProgramUntouched();
    void cancelDuringDownload();
    void unwritableProgramFolder();
    void installedProgramIsLeftToPackageManager_data();
    void installedProgramIsLeftToPackageManager();
    void longTextsAreShownInShortLines_data();
    void longTextsAreShownInShortLines();

private:
    // An empty `program` means `programFile()` in the current temporary folder.
    std::unique_ptr<UpdateWizard> openWizard(const UpdateSource &source,
                                             const QString &program = {});
    // Uses the server's update URL and the test key's public key, as a build with a key would.
    std::unique_ptr<UpdateWizard> openWizard(const QString &program = {})
    {
        return openWizard({m_server.fileUrl(), m_key.publicKey()}, program);
    }
    void goToDownloadPage(UpdateWizard &wizard);
    QString programFile() const { return m_programDir->filePath(QStringLiteral("quilmip")); }

    // Created once in `initTestCase` and shared by all tests; `checkOutcome` signs with a second
    // key only for its "someone else" row.
    UpdateKey m_key;
    UpdateServer m_server;
    // Replaced in each `init`, which deletes the previous folder, so each test starts with only
    // the old script in its listing.
    std::unique_ptr<QTemporaryDir> m_programDir;
    // Written before each test, then compared with the file afterwards to show whether an update
    // touched it.
    const QByteArray m_oldProgram = QByteArrayLiteral("#!/bin/sh\necho alt\n");
};

void TestUpdateWizard::initTestCase()
{
    QString error;
    QVERIFY2(m_key.create(error), qPrintable(error));
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

// Owner read, write and execute make the script look like an installed program, and
// `completeUpdateAndRestart` checks that the new file is executable too.
void TestUpdateWizard::init()
{
    m_programDir = std::make_unique<QTemporaryDir>();
    writeBytes(programFile(), m_oldProgram);
    QVERIFY(QFile::setPermissions(programFile(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Restarts the server on its old port. It is down after the "server unreachable" row of
// `checkOutcome`, and it is blocked after `cancelDuringDownload`.
void TestUpdateWizard::cleanup()
{
    // The stalling download holds PHP's only worker.
    if (!m_server.isRunning() ||
        QTest::currentTestFunction() == QLatin1String("cancelDuringDownload"))
        QVERIFY(m_server.start(m_server.port()));
}

// Shows the wizard, then waits up to 30 seconds for `checkFinished`. A timeout only warns, so the
// caller's own checks report what the page then shows.
std::unique_ptr<UpdateWizard> TestUpdateWizard::openWizard(const UpdateSource &source,
                                                           const QString &program)
{
    auto wizard = std::make_unique<UpdateWizard>(source, ProxySettings{},
                                                 program.isEmpty() ? programFile() : program);
    wizard->show();
    QSignalSpy checked(wizard.get(), &UpdateWizard::checkFinished);
    if (!checked.wait(30000))
        qWarning("the check did not finish");
    return wizard;
}

// A failed `QVERIFY` returns from this helper, so a page whose Next button is hidden or disabled
// ends the loop instead of spinning.
void TestUpdateWizard::goToDownloadPage(UpdateWizard &wizard)
{
    while (wizard.currentId() != UpdateWizard::DownloadPage) {
        if (wizard.currentId() == UpdateWizard::LicensePage)
            wizard.findChild<QRadioButton *>(QStringLiteral("acceptLicense"))->setChecked(true);
        QPushButton *next = qobject_cast<QPushButton *>(wizard.button(QWizard::NextButton));
        QVERIFY(next->isVisible() && next->isEnabled());
        next->click();
    }
}

void TestUpdateWizard::checkOutcome_data()
{
    // Each row publishes an update file, or none, and then checks the first page's status text and
    // buttons.
    QTest::addColumn<QString>("version"); // empty: no update file on the server
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("keyChoice"); // 0 the build's key, 1 another key, 2 no key
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("canGoOn");
    QTest::addColumn<QString>("shown");

    // Rows publish for the platform this test runs on, except the one that names a different
    // platform.
    const QString here = currentPlatform();
    QTest::newRow("newer version")
        << "5.0.0.10" << here << 0 << true << true
        << "Neue Version gefunden\n\nNeue Version vorhanden.\n"
           "Aktuelle Version: 5.0.0.0\nNeue Version: 5.0.0.10 vom 12.12.2026";
    // The only update is for another platform, so the message names the current platform as the
    // one with no files.
    QTest::newRow("newer version for another platform only")
        << "5.0.0.10"
        << "linux-anderswo" << 0 << true << false
        << "Keine Dateien auf dem Server vorhanden (" + here + ").";
    QTest::newRow("same version") << "5.0.0.0" << here << 0 << true << false
                                  << "Keine neue Version vorhanden.\n\nAktuelle Version: 5.0.0.0";
    QTest::newRow("older version")
        << "4.9" << here << 0 << true << false << "Keine neue Version vorhanden.";
    QTest::newRow("signed by someone else")
        << "9.0" << here << 1 << true << false << "Die Update-Datei ist nicht echt";
    QTest::newRow("build without key") << "9.0" << here << 2 << true << false
                                       << "Dieses Programm wurde ohne Schlüssel für Updates "
                                          "erstellt und nimmt keine Updates an.";
    // Nothing is published, so the server answers the request for the update file with 404.
    QTest::newRow("no update file") << "" << here << 0 << true << false
                                    << "kein update vorhanden auf Server ...\nDer Update-Server "
                                       "antwortet mit HTTP-Status 404.";
    // The server is stopped before the wizard opens; only the first line of the message is
    // compared.
    QTest::newRow("server unreachable") << "9.0" << here << 0 << false << false
                                        << "Konnte kein Anschluß am Update Server machen oder\n";
}

void TestUpdateWizard::checkOutcome()
{
    QFETCH(QString, version);
    QFETCH(QString, platform);
    QFETCH(int, keyChoice);
    QFETCH(bool, reachable);
    QFETCH(bool, canGoOn);
    QFETCH(QString, shown);

    // A fresh key pair for each row; only row 1 signs with it, so the signature fails against the
    // build's public key.
    UpdateKey otherKey;
    QString error;
    QVERIFY2(otherKey.create(error), qPrintable(error));
    // Removes the update file left by earlier tests or rows, so "no update file" really has none
    // and each row sees only its own.
    QFile::remove(QDir(m_server.secureFolder()).filePath(QStringLiteral("QuilmIP.INF")));
    if (!version.isEmpty())
        QVERIFY2(m_server.publish(keyChoice == 1 ? otherKey : m_key, version, "neu", error, {},
                                  platform),
                 qPrintable(error));
    // `cleanup` starts the server again after this row.
    if (!reachable)
        m_server.stop();
    // Choice 2 passes an empty public key, like a build made without one.
    UpdateSource source{m_server.fileUrl(), keyChoice == 2 ? QByteArray() : m_key.publicKey()};

    const auto wizard = openWizard(source);
    QCOMPARE(wizard->windowTitle(), QStringLiteral("QuilmUpdate"));
    QCOMPARE(wizard->currentPage()->title(), QStringLiteral("Versionsprüfung starten"));
    const QString status = wizard->findChild<QLabel *>(QStringLiteral("checkStatus"))->text();
    // Only a prefix is compared: some messages go on with details, such as the date or the
    // server's error.
    QVERIFY2(status.startsWith(shown), qPrintable(status));
    QCOMPARE(wizard->button(QWizard::NextButton)->isEnabled(), canGoOn);
    QCOMPARE(wizard->buttonText(QWizard::NextButton), QStringLiteral("Folgende"));
    QCOMPARE(wizard->buttonText(QWizard::CancelButton), QStringLiteral("Löschen"));
    // Where nothing can go on, "Verlassen" is the way out instead of "Löschen".
    QCOMPARE(wizard->button(QWizard::NextButton)->isVisible(), canGoOn);
    QCOMPARE(wizard->button(QWizard::CancelButton)->isVisible(), canGoOn);
    QCOMPARE(wizard->button(QWizard::FinishButton)->isVisible(), !canGoOn);
    QCOMPARE(wizard->button(QWizard::FinishButton)->isEnabled(), !canGoOn);
    QCOMPARE(wizard->buttonText(QWizard::FinishButton), QStringLiteral("Verlassen"));
    // The "Start" button stays visible in every outcome.
    QCOMPARE(wizard->button(QWizard::CustomButton2)->text(), QStringLiteral("Start"));
    QVERIFY(wizard->button(QWizard::CustomButton2)->isVisible());
    // The check alone never writes the program file.
    QCOMPARE(readBytes(programFile()), m_oldProgram);
}

void TestUpdateWizard::completeUpdateAndRestart()
{
    QString error;
    // 5000 copies of a 19-byte script, 95,000 bytes in all, so the new program is clearly told
    // apart from the old one.
    const QByteArray payload = QByteArrayLiteral("#!/bin/sh\necho neu\n").repeated(5000);
    // The licence text adds a licence page, which `goToDownloadPage` accepts on its way.
    QVERIFY2(m_server.publish(m_key, QStringLiteral("5.1"), payload, error,
                              QStringLiteral("Lizenz: nur für Tests.")),
             qPrintable(error));
    const auto wizard = openWizard();
    QVERIFY(wizard->button(QWizard::NextButton)->isEnabled());
    wizard->button(QWizard::NextButton)->click();
    QCOMPARE(wizard->currentPage()->title(), QStringLiteral("Neues im Update"));
    QCOMPARE(wizard->findChild<QPlainTextEdit *>(QStringLiteral("whatsNew"))->toPlainText(),
             QStringLiteral("Neu in 5.1"));
    goToDownloadPage(*wizard);
    QCOMPARE(wizard->currentPage()->title(), QStringLiteral("Lade neue Programmversion herunter"));
    QVERIFY(wizard->findChild<QLabel *>(QStringLiteral("components"))
                ->text()
                .startsWith("quilmip-5.1 ("));

    QSignalSpy installed(wizard.get(), &UpdateWizard::installFinished);
    // `CustomButton3` starts the download and the install.
    wizard->button(QWizard::CustomButton3)->click();
    QVERIFY(installed.wait(30000));
    QCOMPARE(wizard->currentId(), int(UpdateWizard::DonePage));
    QCOMPARE(wizard->currentPage()->title(), QStringLiteral("Update komplett ..."));
    QCOMPARE(wizard->findChild<QProgressBar *>(QStringLiteral("totalProgress"))->value(), 100);
    QCOMPARE(readBytes(programFile()), payload);
    QVERIFY(QFileInfo(programFile()).isExecutable());
    // The old program is kept beside the new one as `quilmip.old`, and nothing else remains in the
    // folder.
    QCOMPARE(readBytes(m_programDir->filePath(QStringLiteral("quilmip.old"))), m_oldProgram);
    QCOMPARE(folderListing(m_programDir->path()), (QStringList{"quilmip", "quilmip.old"}));

    QPushButton *restart = qobject_cast<QPushButton *>(wizard->button(QWizard::CustomButton1));
    QCOMPARE(restart->text(), QStringLiteral("Neustart"));
    QCOMPARE(wizard->buttonText(QWizard::FinishButton), QStringLiteral("Verlassen"));
    QVERIFY(restart->isVisible());
    // Done: nothing is left to cancel.
    QVERIFY(wizard->button(QWizard::FinishButton)->isVisible());
    QVERIFY(!wizard->button(QWizard::CancelButton)->isVisible());
    // Restart sets `restartRequested` and closes the dialog as accepted.
    restart->click();
    QVERIFY(wizard->restartRequested());
    QCOMPARE(wizard->result(), int(QDialog::Accepted));
}

void TestUpdateWizard::licenseMustBeAccepted()
{
    QString error;
    QVERIFY2(m_server.publish(m_key, QStringLiteral("5.1"), "neu", error, QStringLiteral("Lizenz")),
             qPrintable(error));
    const auto wizard = openWizard();
    // The first `next()` leads to the "what's new" page, the second to the licence page.
    wizard->next();
    wizard->next();
    QCOMPARE(wizard->currentPage()->title(), QStringLiteral("Lizenzvereinbarung"));
    auto *accept = wizard->findChild<QRadioButton *>(QStringLiteral("acceptLicense"));
    auto *decline = wizard->findChild<QRadioButton *>(QStringLiteral("notAcceptLicense"));
    QCOMPARE(accept->text(), QStringLiteral("Ich nehme an"));
    QCOMPARE(decline->text(), QStringLiteral("Ich nehme nicht an"));
    // "Decline" is preselected, so Next starts disabled and follows the radio buttons both ways.
    QVERIFY(decline->isChecked());
    QVERIFY(!wizard->button(QWizard::NextButton)->isEnabled());
    accept->setChecked(true);
    QVERIFY(wizard->button(QWizard::NextButton)->isEnabled());
    decline->setChecked(true);
    QVERIFY(!wizard->button(QWizard::NextButton)->isEnabled());
}

void TestUpdateWizard::downloadFailureLeavesProgramUntouched_data()
{
    // Lines added to the signed update file; a row starting with "File=" replaces the file line
    // instead.
    QTest::addColumn<QByteArray>("extraDownload");
    QTest::addColumn<QString>("error");

    QTest::newRow("wrong checksum")
        << QByteArray("Size=3\nSHA256=" + QByteArray(64, '0') + "\n")
        << "Die Prüfsumme (SHA-256) der heruntergeladenen Datei stimmt nicht.";
    // The served file "neu" has 3 bytes, one more than the 2 declared, so the response is too
    // large.
    QTest::newRow("larger than declared")
        << QByteArray("Size=2\n") << "Die Antwort des Servers ist zu groß (mehr als 2 Bytes).";
    // Declaring 4 bytes for the 3-byte file leaves the download one byte short.
    QTest::newRow("smaller than declared")
        << QByteArray("Size=4\n") << "Die heruntergeladene Datei hat 3 statt 4 Bytes.";
    // Points the update at a file name that the secure folder does not hold, so the server answers
    // 404.
    QTest::newRow("missing on the server")
        << QByteArray("File=fehlt\nSize=3\nSHA256=" + QByteArray(64, '0') + "\n")
        << "Der Server liefert die Datei nicht (HTTP-Status 404).";
}

void TestUpdateWizard::downloadFailureLeavesProgramUntouched()
{
    QFETCH(QByteArray, extraDownload);
    QFETCH(QString, error);

    // The 3-byte file that the default file line of the update file points to.
    writeBytes(QDir(m_server.secureFolder()).filePath(QStringLiteral("quilmip-neu")), "neu");
    QByteArray text = updateFileText(QStringLiteral("6.0"), QStringLiteral("quilmip-neu"));
    if (extraDownload.startsWith("File="))
        text.replace("File=quilmip-neu\n", extraDownload);
    else
        text += extraDownload;
    QString signError;
    // The signed update file is written into the secure folder, where the wizard looks for it; an
    // empty return value means signing failed.
    QVERIFY2(!m_key.sign(text, signError, m_server.secureFolder()).isEmpty(),
             qPrintable(signError));

    const auto wizard = openWizard();
    goToDownloadPage(*wizard);
    QCOMPARE(wizard->currentId(), int(UpdateWizard::DownloadPage));
    QSignalSpy installed(wizard.get(), &UpdateWizard::installFinished);
    wizard->button(QWizard::CustomButton3)->click();
    QVERIFY(installed.wait(30000));
    const QString status = wizard->findChild<QLabel *>(QStringLiteral("downloadStatus"))->text();
    // The whole status is compared: a fixed prefix, the row's error and a fixed ending.
    QCOMPARE(status, QStringLiteral("Failed to download updates\n") + error +
                         QStringLiteral(" Es wird nichts installiert."));
    QCOMPARE(wizard->currentId(), int(UpdateWizard::DownloadPage));
    // The download button is enabled again, so the user can try once more.
    QVERIFY(wizard->button(QWizard::CustomButton3)->isEnabled());
    QCOMPARE(readBytes(programFile()), m_oldProgram);
    // No partial download, temporary file or backup remains beside the program.
    QCOMPARE(folderListing(m_programDir->path()), QStringList{"quilmip"});
}

void TestUpdateWizard::cancelDuringDownload()
{
    // The server sends the first bytes of /secure/slow/NAME and then stalls.
    const QByteArray payload(4 << 20, 'n');
    writeBytes(QDir(m_server.secureFolder()).filePath(QStringLiteral("quilmip-6.0")), payload);
    // The "slow/" path makes the server stall. Size and checksum match the 4 MiB payload
    // (4,194,304 bytes), so only the cancel can end the download.
    const QByteArray text =
        updateFileText(QStringLiteral("6.0"), QStringLiteral("slow/quilmip-6.0")) +
        "Size=" + QByteArray::number(payload.size()) +
        "\nSHA256=" + QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() + "\n";
    QString error;
    QVERIFY2(!m_key.sign(text, error, m_server.secureFolder()).isEmpty(), qPrintable(error));

    const auto wizard = openWizard();
    goToDownloadPage(*wizard);
    wizard->button(QWizard::CustomButton3)->click();
    auto *fileProgress = wizard->findChild<QProgressBar *>(QStringLiteral("fileProgress"));
    // The first bytes have come: the download is under way and the window answers.
    QTRY_VERIFY_WITH_TIMEOUT(fileProgress->value() > 0, 30000);
    QVERIFY(wizard->button(QWizard::CancelButton)->isEnabled());
    // Cancel during a running download rejects the dialog and hides it at once, without waiting
    // for the transfer.
    wizard->button(QWizard::CancelButton)->click();
    QVERIFY(!wizard->isVisible());
    QCOMPARE(wizard->result(), int(QDialog::Rejected));
    QVERIFY(!wizard->restartRequested());
    QCOMPARE(readBytes(programFile()), m_oldProgram);
    // The aborted download leaves nothing behind in the program folder.
    QCOMPARE(folderListing(m_programDir->path()), QStringList{"quilmip"});
}

void TestUpdateWizard::unwritableProgramFolder()
{
    QString error;
    QVERIFY2(m_server.publish(m_key, QStringLiteral("6.0"), "neu", error), qPrintable(error));
    const auto wizard = openWizard();
    goToDownloadPage(*wizard);
    // The folder turns read-only only after the earlier pages, so the check runs on a normal
    // folder and only the install meets the read-only one.
    ReadOnlyFolder readOnly(m_programDir->path());
    // On CI an unwritable folder must be possible, so the test fails; elsewhere it is skipped.
    if (!readOnly.ok()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("cannot make the program folder read-only");
        QSKIP("cannot make the program folder read-only (root without a private mount namespace)");
    }
    QSignalSpy installed(wizard.get(), &UpdateWizard::installFinished);
    wizard->button(QWizard::CustomButton3)->click();
    QVERIFY(installed.wait(30000));
    const QString status = wizard->findChild<QLabel *>(QStringLiteral("downloadStatus"))->text();
    // The message names the program folder, and the install stops before it writes anything.
    QVERIFY2(status.startsWith(QStringLiteral("Failed to download updates\nDer Programmordner "
                                              "\"%1\" ist nicht beschreibbar")
                                   .arg(m_programDir->path())),
             qPrintable(status));
    QVERIFY(status.endsWith(QStringLiteral("Es wird nichts installiert.")));
    QCOMPARE(readBytes(programFile()), m_oldProgram);
    QCOMPARE(folderListing(m_programDir->path()), QStringList{"quilmip"});
}

// Where `cmake --install` or the Debian package put the program, the wizard says that the package
// manager updates it, before anything is fetched; "Verlassen" is the way out.
void TestUpdateWizard::installedProgramIsLeftToPackageManager_data()
{
    QTest::addColumn<QString>("folder");
    // Folders taken from the build configuration; the program file inside them is never created.
    QTest::newRow("install prefix") << QFile::decodeName(BuildConfig::installBinDir);
    QTest::newRow("Debian package") << QFile::decodeName(BuildConfig::packageBinDir);
}

void TestUpdateWizard::installedProgramIsLeftToPackageManager()
{
    QFETCH(QString, folder);
    // `QUILMIP_SKIP_OR_FAIL` decides whether a missing folder fails this row or skips it.
    if (!QFileInfo(folder).isDir())
        QUILMIP_SKIP_OR_FAIL(qPrintable(folder + QStringLiteral(" does not exist")));
    QString error;
    QVERIFY2(m_server.publish(m_key, QStringLiteral("6.0"), "neu", error), qPrintable(error));
    // Only the folder counts; no file of this name is there to be touched.
    const auto wizard = openWizard(folder + QStringLiteral("/quilmip-test-unbekannt"));
    const QString status = wizard->findChild<QLabel *>(QStringLiteral("checkStatus"))->text();
    QVERIFY2(status.endsWith(QStringLiteral("\n\nDas Programm ist in \"%1\" installiert; diese "
                                            "Installation wird über die Paketverwaltung "
                                            "aktualisiert. Es wird nichts installiert.")
                                 .arg(folder)),
             qPrintable(status));
    // The check page itself says that nothing is installed; Next is hidden and Finish closes the
    // wizard.
    QVERIFY(!wizard->button(QWizard::NextButton)->isVisible());
    QVERIFY(wizard->button(QWizard::FinishButton)->isEnabled());
    wizard->button(QWizard::FinishButton)->click();
    QVERIFY(!wizard->isVisible());
}

// A text edit lays out a whole line at once: one line of 900 KB held the wizard for many
// seconds. What is new and the licence are shown in lines of a bounded length and number.
void TestUpdateWizard::longTextsAreShownInShortLines_data()
{
    // Rows name the text edit by its object name, which `findChild` looks up.
    QTest::addColumn<QByteArray>("page"); // the text edit that shows it
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole"); // every character shown

    // 900 × 1024 = 921,600 characters without a single space or line break.
    const QString line(900 * 1024, u'x');
    QTest::newRow("what's new, one line of 900 KB") << QByteArray("whatsNew") << line << true;
    QTest::newRow("licence, one line of 900 KB") << QByteArray("license") << line << true;
    // 36,000 copies of a 25-character sentence, trimmed to 899,999 characters: a long line that
    // could be broken at spaces.
    QTest::newRow("one line of words")
        << QByteArray("whatsNew")
        << QStringLiteral("Verbessert: die Anzeige. ").repeated(36000).trimmed() << true;
    // Each unit is one letter followed by 499 combining accents, 500 characters, repeated 200
    // times. Runs of marks must be split to at most 30.
    QTest::newRow("marks stacked on letters")
        << QByteArray("whatsNew") << (u'a' + QString(499, QChar(0x0301))).repeated(200) << true;
    // Each emoji takes two UTF-16 units, so one line of 400,000 units.
    QTest::newRow("one line of surrogate pairs")
        << QByteArray("whatsNew") << QStringLiteral("😀").repeated(200000) << true;
    // 300,000 lines exceed the 5,000-line limit, so the text is cut and ends with an ellipsis.
    QTest::newRow("300,000 lines")
        << QByteArray("whatsNew") << QStringLiteral("a\n").repeated(300000) << false;
}

void TestUpdateWizard::longTextsAreShownInShortLines()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, text);
    QFETCH(bool, whole);
    // Every newline goes into the update file as backslash-n.
    QString escaped = text;
    escaped.replace(u'\n', QStringLiteral("\\n"));
    const bool license = page == "license";
    // Licence rows put the text in the licence and "kurz" as what's new; other rows give no
    // licence.
    const QByteArray file =
        updateFileText(QStringLiteral("6.0"), QStringLiteral("quilmip-neu"),
                       license ? QStringLiteral("kurz") : escaped, license ? escaped : QString());
    writeBytes(QDir(m_server.secureFolder()).filePath(QStringLiteral("quilmip-neu")), "neu");
    QString error;
    QVERIFY2(!m_key.sign(file, error, m_server.secureFolder()).isEmpty(), qPrintable(error));

    const auto wizard = openWizard();
    QVERIFY(wizard->button(QWizard::NextButton)->isEnabled());
    wizard->next();
    if (license)
        wizard->next();
    const QTextDocument *document =
        wizard->findChild<QPlainTextEdit *>(QLatin1String(page))->document();
    // More than one block shows that the long text was split; 5,000 is the upper bound on lines.
    QVERIFY(document->blockCount() > 1);
    QVERIFY(document->blockCount() <= 5000);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // A block's length counts its separator too, so 501 allows 500 visible characters.
        QVERIFY2(block.length() <= 501, qPrintable(QString::number(block.length())));
        int marks = 0;
        for (const QChar c : block.text()) {
            // Counts marks that follow one another; any other character starts the count again at
            // zero.
            marks = c.isMark() ? marks + 1 : 0;
            QVERIFY(marks <= 30);
        }
    }
    if (whole)
        QCOMPARE(document->toPlainText().remove(u'\n'), text);
    else
        QVERIFY(document->toPlainText().endsWith(QChar(0x2026)));
}

int main(int argc, char *argv[])
{
    enterPrivateMountNamespace();
    QApplication app(argc, argv);
    TestUpdateWizard test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_updatewizard.moc"
