#include "ui/singleinstance.h"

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

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
