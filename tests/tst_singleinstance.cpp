#include "app/singleinstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The guard within one process; tst_app runs it across real program copies.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void laterCopyAsksFirstToShow();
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
