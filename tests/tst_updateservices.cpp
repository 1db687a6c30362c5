#include "net/offthread.h"
#include "support/testfiles.h"
#include "support/updateserver.h"
#include "update/updatechecker.h"
#include "update/updateinstaller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(UpdateStatus)

namespace {
// A step of the update on a worker thread that stops at a chosen point until the test lets
// it go on, so that a cancel can be placed exactly before or after the install begins.
struct Gate
{
    QSemaphore reached;
    QSemaphore open;

    void pass()
    {
        reached.release();
        open.acquire();
    }
    bool waitUntilReached() { return reached.tryAcquire(1, 30000); }
};

UpdateDownload downloadOf(const QByteArray &payload)
{
    UpdateDownload download;
    download.file = QStringLiteral("quilmip-neu");
    download.size = payload.size();
    download.sha256 = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    return download;
}
} // namespace

// The update check and the update as services of their own, without a window.
class TestUpdateServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void checkOutcome_data();
    void checkOutcome();
    void oneCheckAnswersEveryCaller();
    void checkEndsWithItsChecker();
    void updateWithProgress();
    void cancelBeforeTheInstallWins();
    void installUnderWayOutlastsTheCancel();

private:
    QString programFile() const { return m_programDir->filePath(QStringLiteral("quilmip")); }

    UpdateKey m_key;
    UpdateServer m_server;
    std::unique_ptr<QTemporaryDir> m_programDir;
};

void TestUpdateServices::initTestCase()
{
    QString error;
    QVERIFY2(m_key.create(error), qPrintable(error));
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void TestUpdateServices::init()
{
    m_programDir = std::make_unique<QTemporaryDir>();
    writeBytes(programFile(), "alt");
}

void TestUpdateServices::checkOutcome_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<UpdateStatus>("status");

    QTest::newRow("newer, for this platform")
        << "5.1" << currentPlatform() << UpdateStatus::Available;
    // Offered, it would open a wizard that can only fail.
    QTest::newRow("newer, for another platform only")
        << "5.1"
        << "linux-anderswo" << UpdateStatus::NoDownload;
    QTest::newRow("same version") << "5.0.0.0" << currentPlatform() << UpdateStatus::Current;
}

void TestUpdateServices::checkOutcome()
{
    QFETCH(QString, version);
    QFETCH(QString, platform);
    QFETCH(UpdateStatus, status);

    QString error;
    QVERIFY2(m_server.publish(m_key, version, "neu", error, {}, platform), qPrintable(error));

    UpdateChecker checker;
    QSignalSpy finished(&checker, &UpdateChecker::finished);
    checker.check({m_server.fileUrl(), m_key.publicKey()}, {});
    QVERIFY(checker.isChecking());
    QVERIFY(finished.wait(30000));
    QVERIFY(!checker.isChecking());
    const auto result = finished.at(0).at(0).value<UpdateCheckResult>();
    QCOMPARE(result.status, status);
    QCOMPARE(result.info.version, version);
    QCOMPARE(result.download.file, status == UpdateStatus::Available
                                       ? QStringLiteral("quilmip-%1").arg(version)
                                       : QString());
    QCOMPARE(result.download.size, status == UpdateStatus::Available ? 3 : 0);
}

// A second ask while the first is under way sends no request of its own and gets the same
// answer.
void TestUpdateServices::oneCheckAnswersEveryCaller()
{
    QString error;
    QVERIFY2(m_server.publish(m_key, QStringLiteral("5.1"), "neu", error), qPrintable(error));
    const int before = m_server.updateFileRequests();
    m_server.setHeld(true);
    UpdateChecker checker;
    QSignalSpy finished(&checker, &UpdateChecker::finished);
    checker.check({m_server.fileUrl(), m_key.publicKey()}, {});
    QTRY_COMPARE_WITH_TIMEOUT(m_server.updateFileRequests() - before, 1, 30000);
    checker.check({m_server.fileUrl(), m_key.publicKey()}, {});
    QVERIFY(checker.isChecking());
    m_server.setHeld(false);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).value<UpdateCheckResult>().status, UpdateStatus::Available);
    // Whatever else had been started has ended and said so.
    QVERIFY(networkThreadPool().waitForDone(30000));
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_server.updateFileRequests() - before, 1);
}

// A checker that goes while its server stays silent takes its check along.
void TestUpdateServices::checkEndsWithItsChecker()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/secure/QuilmIP.INF").arg(silent.serverPort());
    {
        UpdateChecker checker;
        checker.check({url, m_key.publicKey()}, {});
        QTRY_VERIFY(silent.hasPendingConnections());
    }
    // Without the abort the request would wait for the server's time-out, a minute.
    QVERIFY(networkThreadPool().waitForDone(30000));
}

void TestUpdateServices::updateWithProgress()
{
    const QByteArray payload = QByteArray("#!/bin/sh\necho neu\n").repeated(100000);
    QString error;
    QVERIFY2(m_server.publish(m_key, QStringLiteral("5.1"), payload, error), qPrintable(error));
    UpdateDownload download = downloadOf(payload);
    download.file = QStringLiteral("quilmip-5.1");

    UpdateInstaller installer;
    QSignalSpy progress(&installer, &UpdateInstaller::progress);
    QSignalSpy finished(&installer, &UpdateInstaller::finished);
    installer.start(downloadUrl(m_server.fileUrl(), download), download, {}, programFile());
    QVERIFY(installer.isRunning());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toString(), QString());
    QVERIFY(!installer.isRunning());
    QCOMPARE(installer.state(), UpdateInstaller::State::Idle);
    QCOMPARE(readBytes(programFile()), payload);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), payload.size());
    QCOMPARE(progress.last().at(1).toLongLong(), payload.size());
}

// The download is complete when the cancel comes: the cancel takes the state first, and the
// payload is never installed.
void TestUpdateServices::cancelBeforeTheInstallWins()
{
    const QByteArray payload = "neu";
    Gate downloaded;
    bool installed = false;
    UpdateSteps steps;
    steps.download = [&](const QString &, const UpdateDownload &, const ProxySettings &,
                         const std::function<void(qint64, qint64)> &, const std::atomic_bool &) {
        downloaded.pass(); // the bytes are here, the abort comes too late for the transfer
        return PayloadResult{payload, {}};
    };
    steps.install = [&](const QString &, const QByteArray &) {
        installed = true;
        return QString();
    };
    UpdateInstaller installer(nullptr, steps);
    QSignalSpy finished(&installer, &UpdateInstaller::finished);
    installer.start(QStringLiteral("http://127.0.0.1:1/q"), downloadOf(payload), {}, programFile());
    QVERIFY(downloaded.waitUntilReached());

    QCOMPARE(installer.cancel(), QString());
    QCOMPARE(installer.state(), UpdateInstaller::State::Cancelled);
    downloaded.open.release();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toString(),
             QStringLiteral("Das Update wurde abgebrochen. Es wird nichts installiert."));
    QVERIFY(!installed);
    QCOMPARE(readBytes(programFile()), QByteArray("alt"));
}

// The install has begun when the cancel comes: it is not cut off halfway, and the cancel says so.
void TestUpdateServices::installUnderWayOutlastsTheCancel()
{
    const QByteArray payload = "neu";
    Gate installing;
    UpdateSteps steps;
    steps.download = [&](const QString &, const UpdateDownload &, const ProxySettings &,
                         const std::function<void(qint64, qint64)> &, const std::atomic_bool &) {
        return PayloadResult{payload, {}};
    };
    steps.install = [&](const QString &file, const QByteArray &bytes) {
        installing.pass();
        return installProgram(file, bytes);
    };
    UpdateInstaller installer(nullptr, steps);
    QSignalSpy finished(&installer, &UpdateInstaller::finished);
    installer.start(QStringLiteral("http://127.0.0.1:1/q"), downloadOf(payload), {}, programFile());
    QVERIFY(installing.waitUntilReached());

    QCOMPARE(installer.state(), UpdateInstaller::State::Installing);
    QCOMPARE(installer.cancel(),
             QStringLiteral("Das neue Programm wird bereits installiert; das lässt sich nicht "
                            "mehr abbrechen. Bitte warten Sie, bis die Installation fertig ist."));
    QCOMPARE(installer.state(), UpdateInstaller::State::Installing);
    installing.open.release();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toString(), QString());
    QCOMPARE(readBytes(programFile()), payload);
    QCOMPARE(readBytes(m_programDir->filePath(QStringLiteral("quilmip.old"))), QByteArray("alt"));
}

QTEST_GUILESS_MAIN(TestUpdateServices)
#include "tst_updateservices.moc"
