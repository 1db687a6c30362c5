#include "app/singleinstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <future>

// The guard within one process; tst_app runs it across real program copies.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void laterCopyAsksFirstToShow();
    void firstCopyTellsWhetherItCameForward_data();
    void firstCopyTellsWhetherItCameForward();
    void lockIsFreedWithTheFirstCopy();
    void oversizedRequestIsDropped();
};

void TestSingleInstance::laterCopyAsksFirstToShow()
{
    QTemporaryDir runtime;
    SingleInstanceGuard first(runtime.path());
    QVERIFY(first.claim());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    SingleInstanceGuard second(runtime.path());
    QVERIFY(!second.claim());
    second.askFirstCopyToShow();
    QTRY_COMPARE(shown.count(), 1);
}

void TestSingleInstance::firstCopyTellsWhetherItCameForward_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("inFront");
    QTest::newRow("in front") << true << true;
    // A Wayland compositor kept the window back: the later copy says so on standard error.
    QTest::newRow("kept back") << true << false;
    // An older first copy that does not answer.
    QTest::newRow("no answer") << false << false;
}

// The later copy waits for the first copy's answer, which comes once its window had its chance.
void TestSingleInstance::firstCopyTellsWhetherItCameForward()
{
    QFETCH(bool, answers);
    QFETCH(bool, inFront);
    QTemporaryDir runtime;
    SingleInstanceGuard first(runtime.path());
    QVERIFY(first.claim());
    if (answers)
        connect(&first, &SingleInstanceGuard::showRequested, this,
                [&first, inFront] { first.answerShow(inFront); });

    // The later copy is another process: here a thread of its own, so that this one answers.
    std::future<std::optional<bool>> told = std::async(std::launch::async, [&runtime] {
        return SingleInstanceGuard(runtime.path()).askFirstCopyToShow();
    });
    QTRY_VERIFY_WITH_TIMEOUT(told.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             30000);
    QCOMPARE(told.get(), answers ? std::optional<bool>(inFront) : std::nullopt);
}

void TestSingleInstance::lockIsFreedWithTheFirstCopy()
{
    QTemporaryDir runtime;
    {
        SingleInstanceGuard first(runtime.path());
        QVERIFY(first.claim());
    }
    SingleInstanceGuard next(runtime.path());
    QVERIFY(next.claim());
}

// 500 MB without a line break once took the first copy to 547 MB: a request is short or dropped.
void TestSingleInstance::oversizedRequestIsDropped()
{
    QTemporaryDir runtime;
    SingleInstanceGuard first(runtime.path());
    QVERIFY(first.claim());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    QLocalSocket flood;
    flood.connectToServer(QDir(runtime.path()).filePath(QStringLiteral("QuilmIP.socket")));
    QVERIFY(flood.waitForConnected(5000));
    flood.write(QByteArray(64 * 1024, 'x') + "\nshow\n");
    QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(shown.count(), 0);

    // The next copy is still heard.
    SingleInstanceGuard second(runtime.path());
    QVERIFY(!second.claim());
    second.askFirstCopyToShow();
    QTRY_COMPARE(shown.count(), 1);
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
