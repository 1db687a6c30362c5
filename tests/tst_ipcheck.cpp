#include "core/apperror.h"
#include "monitor/checkinterval.h"
#include "monitor/connectionstate.h"
#include "monitor/ipcheck.h"
#include "support/fakenetwork.h"

#include <QTimer>
#include <QtTest>
#include <functional>
#include <utility>

namespace {
enum class RunOutcome
{
    Completes,
    SilentAbort,
    Fails,
    Waits // another run is in progress; this one follows it
};

class FakeView : public IpCheckView
{
public:
    QString connectionStatus;
    QString address;
    QString previous;
    bool inform = false;
    ProxySettings proxy;
    QStringList services;
    QString source = QStringLiteral("vorher");
    QString trayTip = QStringLiteral("vorher");
    QStringList log;
    int notifications = 0;
    RunOutcome outcome = RunOutcome::Completes;
    // Requests that had to wait for a run in progress (outcome Waits) hear of it here.
    QList<std::function<void()>> waiting;
    bool pending = false;
    QList<bool> runningStates;

    void setConnectionStatus(const QString &text) override { connectionStatus = text; }
    QString currentAddress() const override { return address; }
    void setCurrentAddress(const QString &value) override { address = value; }
    QString previousAddress() const override { return previous; }
    bool informOnStart() const override { return inform; }
    ProxySettings proxySettings() const override { return proxy; }
    QStringList furtherLookupServices() const override { return services; }
    void setAddressSource(const QString &service, const QString &) override { source = service; }
    void setTrayTip(const QString &tip) override { trayTip = tip; }
    void appendLog(const QString &text) override { log << text; }
    void runNotification(std::function<void()> onCompleted) override
    {
        ++notifications;
        if (outcome == RunOutcome::SilentAbort)
            throw SilentAbort();
        if (outcome == RunOutcome::Fails)
            throw AppError(QStringLiteral("Verbindung abgelehnt"));
        if (outcome == RunOutcome::Waits) {
            waiting << onCompleted;
            return;
        }
        previous = address;
        if (!addressIpv6.isEmpty())
            previousIpv6Address = addressIpv6;
        if (onCompleted)
            onCompleted();
    }
    // The run that waited is over; only a completed one tells its requesters.
    void endWaitingRun(bool completed)
    {
        if (completed)
            previous = address;
        for (const std::function<void()> &onCompleted : std::exchange(waiting, {}))
            if (completed && onCompleted)
                onCompleted();
    }
    bool notificationPending() const override { return pending; }
    void setCheckRunning(bool running) override { runningStates << running; }
    void showAddressNotice(AddressFamily family, const QString &value,
                           const QString &before) override
    {
        notices << (family == AddressFamily::IPv6 ? QStringLiteral("IPv6 ") : QString()) + value +
                       QStringLiteral(" vorher ") + before;
    }
    bool watchesIpv6() const override { return ipv6; }
    QStringList ipv6LookupServices() const override { return ipv6Services; }
    QString currentIpv6() const override { return addressIpv6; }
    void setCurrentIpv6(const QString &value) override { addressIpv6 = value; }
    QString previousIpv6() const override { return previousIpv6Address; }
    void setPreviousIpv6(const QString &value) override { previousIpv6Address = value; }
    QStringList notices;
    bool ipv6 = false;
    QStringList ipv6Services;
    QString addressIpv6;
    QString previousIpv6Address;
};

struct Fixture
{
    FakeView view;
    FakeConnection connection;
    FakeLookup lookup;
    IpCheck check{view, connection, lookup};
};
} // namespace

Q_DECLARE_METATYPE(RunOutcome)

class TestIpCheck : public QObject
{
    Q_OBJECT

private slots:
    void offlineTouchesOnlyStatusAndLog();
    void connectedShowsAndLogsAddress_data();
    void connectedShowsAndLogsAddress();
    void startBranch_data();
    void startBranch();
    void startNoticeThatWaits_data();
    void startNoticeThatWaits();
    void compareBranch_data();
    void compareBranch();
    void addressNotice_data();
    void addressNotice();
    void ipv6ShownAndLogged_data();
    void ipv6ShownAndLogged();
    void ipv6Changes_data();
    void ipv6Changes();
    void offlineAtStartThenOnline();
    void checkDuringCheckIsSkipped();
    void quitDuringLookupEndsCheckSilently();
    void intervalFromMinutes_data();
    void intervalFromMinutes();
    void intervalRestartsOnlyWhenChanged();
};

void TestIpCheck::offlineTouchesOnlyStatusAndLog()
{
    Fixture f;
    f.connection.connected = false;
    f.view.address = QStringLiteral("198.51.100.1");
    f.check.setStartRun(1);
    f.check.execute();

    QCOMPARE(f.view.connectionStatus, QStringLiteral("keine Internetverbindung"));
    QCOMPARE(f.view.log, QStringList{QStringLiteral(" keine Internetverbindung gefunden")});
    QCOMPARE(f.view.address, QStringLiteral("198.51.100.1"));
    QCOMPARE(f.view.trayTip, QStringLiteral("vorher"));
    QCOMPARE(f.check.startRun(), 1);
    QCOMPARE(f.lookup.calls, 0);
    QCOMPARE(f.connection.requests, 1);
}

void TestIpCheck::connectedShowsAndLogsAddress_data()
{
    QTest::addColumn<QString>("found");
    QTest::newRow("address") << QStringLiteral("203.0.113.7");
    QTest::newRow("failed lookup") << QString();
    QTest::newRow("leading blank kept") << QStringLiteral(" 203.0.113.7");
}

void TestIpCheck::connectedShowsAndLogsAddress()
{
    QFETCH(QString, found);
    Fixture f;
    f.lookup.result = found;
    f.view.proxy = {QStringLiteral("proxy:3128"), QStringLiteral("u"), QStringLiteral("p")};
    f.view.services = {QStringLiteral("https://a.example"), QStringLiteral("http://b.example/ip")};
    f.view.previous = found;
    f.check.execute();

    QCOMPARE(f.view.connectionStatus, QStringLiteral("Internetverbindung vorhanden"));
    QCOMPARE(f.view.address, found);
    QCOMPARE(f.view.log.value(0), QStringLiteral(" IP: ") + found);
    QCOMPARE(f.view.trayTip, QStringLiteral("QuilmIP --- Ihre IP: ") + found);
    QCOMPARE(f.lookup.lastProxy.server, QStringLiteral("proxy:3128"));
    QCOMPARE(f.lookup.lastProxy.user, QStringLiteral("u"));
    QCOMPARE(f.lookup.lastProxy.password, QStringLiteral("p"));
    QCOMPARE(f.lookup.lastServices, f.view.services);
    // A failed lookup must not leave the previous answer's service named.
    QCOMPARE(f.view.source, found.isEmpty() ? QString() : f.lookup.service);
}

void TestIpCheck::startBranch_data()
{
    QTest::addColumn<bool>("inform");
    QTest::addColumn<RunOutcome>("outcome");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<int>("expectedNotifications");
    QTest::addColumn<int>("startRunAfter");
    QTest::addColumn<bool>("throws");

    const QString ip = QStringLiteral(" IP: 203.0.113.7");
    const QString start = QStringLiteral(" Startausführung");
    const QString done = QStringLiteral(" Info bei Programmstart erledigt");
    QTest::newRow("no notice at start")
        << false << RunOutcome::Completes << QStringList{ip, start} << 0 << 0 << false;
    QTest::newRow("notice at start")
        << true << RunOutcome::Completes << QStringList{ip, start, done} << 1 << 0 << false;
    QTest::newRow("notice refused silently")
        << true << RunOutcome::SilentAbort << QStringList{ip, start} << 1 << 1 << true;
    QTest::newRow("notice fails") << true << RunOutcome::Fails << QStringList{ip, start} << 1 << 1
                                  << true;
}

void TestIpCheck::startBranch()
{
    QFETCH(bool, inform);
    QFETCH(RunOutcome, outcome);
    QFETCH(QStringList, expectedLog);
    QFETCH(int, expectedNotifications);
    QFETCH(int, startRunAfter);
    QFETCH(bool, throws);

    Fixture f;
    f.view.inform = inform;
    f.view.outcome = outcome;
    f.view.previous = QStringLiteral("198.51.100.1"); // no comparison in the start branch
    f.check.setStartRun(1);
    bool thrown = false;
    try {
        f.check.execute();
    } catch (...) {
        thrown = true;
    }
    QCOMPARE(thrown, throws);
    QCOMPARE(f.view.log, expectedLog);
    QCOMPARE(f.view.notifications, expectedNotifications);
    QCOMPARE(f.check.startRun(), startRunAfter);
    QCOMPARE(f.view.runningStates, (QList<bool>{true, false}));

    // While the notice at start has not completed, the next check takes the start branch again.
    f.view.log.clear();
    f.view.outcome = RunOutcome::Completes;
    f.check.execute();
    QCOMPARE(f.view.log.contains(QStringLiteral(" Startausführung")), startRunAfter == 1);
    QCOMPARE(f.check.startRun(), 0);
}

void TestIpCheck::startNoticeThatWaits_data()
{
    QTest::addColumn<bool>("completes");
    QTest::newRow("the run completes") << true;
    QTest::newRow("the run fails") << false;
}

// A notice at start that waits for a run in progress is done only when that run has completed.
void TestIpCheck::startNoticeThatWaits()
{
    QFETCH(bool, completes);
    const QString done = QStringLiteral(" Info bei Programmstart erledigt");
    Fixture f;
    f.view.inform = true;
    f.view.outcome = RunOutcome::Waits;
    f.check.setStartRun(1);
    f.check.execute();
    QVERIFY(!f.view.log.contains(done));
    QCOMPARE(f.check.startRun(), 1);

    f.view.endWaitingRun(completes);
    QCOMPARE(f.view.log.contains(done), completes);
    QCOMPARE(f.check.startRun(), completes ? 0 : 1);

    // Until a notice at start has completed, the next check tries it again.
    f.view.log.clear();
    f.view.outcome = RunOutcome::Completes;
    f.check.execute();
    QCOMPARE(f.view.notifications, completes ? 1 : 2);
    QCOMPARE(f.view.log.contains(done), !completes);
    QCOMPARE(f.check.startRun(), 0);
}

void TestIpCheck::compareBranch_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("found");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<int>("expectedNotifications");

    QTest::newRow("equal") << QStringLiteral("203.0.113.7") << QStringLiteral("203.0.113.7")
                           << false << 0;
    QTest::newRow("different") << QStringLiteral("198.51.100.1") << QStringLiteral("203.0.113.7")
                               << false << 1;
    QTest::newRow("first run, nothing stored")
        << QString() << QStringLiteral("203.0.113.7") << false << 1;
    QTest::newRow("both empty") << QString() << QString() << false << 0;
    QTest::newRow("lookup failed") << QStringLiteral("203.0.113.7") << QString() << false << 1;
    QTest::newRow("leading blank differs")
        << QStringLiteral("203.0.113.7") << QStringLiteral(" 203.0.113.7") << false << 1;
    QTest::newRow("equal, earlier run failed")
        << QStringLiteral("203.0.113.7") << QStringLiteral("203.0.113.7") << true << 1;
    QTest::newRow("case-sensitive")
        << QStringLiteral("fe80::a") << QStringLiteral("FE80::A") << false << 1;
}

void TestIpCheck::compareBranch()
{
    QFETCH(QString, previous);
    QFETCH(QString, found);
    QFETCH(bool, pending);
    QFETCH(int, expectedNotifications);

    Fixture f;
    f.view.previous = previous;
    f.view.pending = pending;
    f.lookup.result = found;
    f.check.execute();
    QCOMPARE(f.view.notifications, expectedNotifications);
    QCOMPARE(f.view.log, QStringList{QStringLiteral(" IP: ") + found});
}

void TestIpCheck::addressNotice_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("informOnStart");
    QTest::addColumn<RunOutcome>("outcome");
    QTest::addColumn<QStringList>("found"); // one check each, the first at start
    QTest::addColumn<QStringList>("notices");

    const QString a = QStringLiteral("198.51.100.4");
    const QString b = QStringLiteral("203.0.113.9");
    const auto notice = [](const QString &now, const QString &before) {
        return now + QStringLiteral(" vorher ") + before;
    };
    const auto completes = RunOutcome::Completes;
    QTest::newRow("unchanged") << a << false << completes << QStringList{a, a} << QStringList();
    // At start the check does not notify; the notice must come once all the same.
    QTest::newRow("changed since the last run")
        << a << false << completes << QStringList{b, b, b} << QStringList{notice(b, a)};
    QTest::newRow("changed, notified at start")
        << a << true << completes << QStringList{b, b} << QStringList{notice(b, a)};
    QTest::newRow("changed while running") << a << false << completes << QStringList{a, b, b, a}
                                           << QStringList{notice(b, a), notice(a, b)};
    QTest::newRow("first start, nothing stored")
        << QString() << false << completes << QStringList{a, b} << QStringList{notice(b, a)};
    QTest::newRow("failed lookups are no new address")
        << a << false << completes << QStringList{a, QString(), a, QString(), b}
        << QStringList{notice(b, a)};
    // A refused notification keeps the previous address; the notice still comes once.
    QTest::newRow("notification refused") << a << false << RunOutcome::SilentAbort
                                          << QStringList{a, b, b, b} << QStringList{notice(b, a)};
}

void TestIpCheck::addressNotice()
{
    QFETCH(QString, stored);
    QFETCH(bool, informOnStart);
    QFETCH(RunOutcome, outcome);
    QFETCH(QStringList, found);
    QFETCH(QStringList, notices);
    Fixture f;
    f.view.previous = stored;
    f.view.inform = informOnStart;
    f.view.outcome = outcome;
    f.check.setStartRun(1);
    for (const QString &address : found) {
        f.lookup.result = address;
        try {
            f.check.execute();
        } catch (...) {
        }
    }
    QCOMPARE(f.view.notices, notices);
}

void TestIpCheck::ipv6ShownAndLogged_data()
{
    QTest::addColumn<QString>("found");
    QTest::newRow("address") << QStringLiteral("2001:db8::7");
    QTest::newRow("none found") << QString();
}

// Both families are asked in one lookup; the IPv6 line follows the IPv4 one.
void TestIpCheck::ipv6ShownAndLogged()
{
    QFETCH(QString, found);
    Fixture f;
    f.view.ipv6 = true;
    f.view.ipv6Services = {QStringLiteral("http://[::1]:1/ip")};
    f.lookup.resultIpv6 = found;
    f.check.execute();

    QCOMPARE(f.lookup.callsBoth, 1);
    QCOMPARE(f.lookup.calls, 0);
    QCOMPARE(f.lookup.lastIpv6Services, f.view.ipv6Services);
    QCOMPARE(f.view.addressIpv6, found);
    QCOMPARE(f.view.log,
             (QStringList{QStringLiteral(" IP: 203.0.113.7"), QStringLiteral(" IPv6: ") + found}));
    QCOMPARE(f.view.trayTip, QStringLiteral("QuilmIP --- Ihre IP: 203.0.113.7\nIPv6: ") + found);
}

void TestIpCheck::ipv6Changes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("found"); // one check each, the IPv4 address unchanged
    QTest::addColumn<int>("runs");
    QTest::addColumn<QStringList>("notices");

    const QString x = QStringLiteral("2001:db8::1");
    const QString y = QStringLiteral("2001:db8:0:1::1");
    const QString notice = QStringLiteral("IPv6 ") + y + QStringLiteral(" vorher ") + x;
    QTest::newRow("unchanged") << x << QStringList{x, x} << 0 << QStringList();
    QTest::newRow("changed, once") << x << QStringList{y, y} << 1 << QStringList{notice};
    QTest::newRow("none found is no change") << x << QStringList{{}, {}} << 0 << QStringList();
    QTest::newRow("first found after none stored")
        << QString() << QStringList{x} << 0 << QStringList();
    QTest::newRow("then changed") << QString() << QStringList{x, y} << 1 << QStringList{notice};
    QTest::newRow("none between two") << x << QStringList{x, {}, y} << 1 << QStringList{notice};
}

void TestIpCheck::ipv6Changes()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, found);
    QFETCH(int, runs);
    QFETCH(QStringList, notices);
    Fixture f;
    f.view.ipv6 = true;
    f.view.previous = *f.lookup.result;
    f.view.previousIpv6Address = stored;
    for (const QString &address : found) {
        f.lookup.resultIpv6 = address;
        f.check.execute();
    }
    QCOMPARE(f.view.notifications, runs);
    QCOMPARE(f.view.notices, notices);
}

void TestIpCheck::offlineAtStartThenOnline()
{
    Fixture f;
    f.check.setStartRun(1);
    f.connection.connected = false;
    f.check.execute();
    f.connection.connected = true;
    f.check.execute();
    QCOMPARE(f.view.log,
             (QStringList{QStringLiteral(" keine Internetverbindung gefunden"),
                          QStringLiteral(" IP: 203.0.113.7"), QStringLiteral(" Startausführung")}));
    QCOMPARE(f.check.startRun(), 0);
}

void TestIpCheck::checkDuringCheckIsSkipped()
{
    Fixture f;
    f.lookup.duringLookup = [&f] {
        QVERIFY(f.check.isRunning());
        f.check.execute();
    };
    f.check.execute();
    QCOMPARE(f.lookup.calls, 1);
    QCOMPARE(f.view.log.size(), 1);
    QVERIFY(!f.check.isRunning());
    QCOMPARE(f.view.runningStates, (QList<bool>{true, false}));
}

void TestIpCheck::quitDuringLookupEndsCheckSilently()
{
    Fixture f;
    f.lookup.result.reset();
    f.check.setStartRun(1);
    QVERIFY_THROWS_EXCEPTION(SilentAbort, f.check.execute());
    QVERIFY(f.view.log.isEmpty());
    QCOMPARE(f.check.startRun(), 1);
    QVERIFY(!f.check.isRunning());
}

void TestIpCheck::intervalFromMinutes_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("interval");
    QTest::newRow("1") << 1 << 60000;
    QTest::newRow("3") << 3 << 180000;
    QTest::newRow("59") << 59 << 3540000;
}

void TestIpCheck::intervalFromMinutes()
{
    QFETCH(int, minutes);
    QFETCH(int, interval);
    QTimer timer;
    applyCheckInterval(timer, minutes);
    QCOMPARE(timer.interval(), interval);
    QVERIFY(!timer.isActive()); // setting the interval before the deferred start starts nothing
}

void TestIpCheck::intervalRestartsOnlyWhenChanged()
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer); // coarse timers may shift a minute's period by seconds
    applyCheckInterval(timer, 1);
    timer.start();
    QTest::qWait(300);
    applyCheckInterval(timer, 1);
    QVERIFY2(timer.remainingTime() <= 59800, "an unchanged value must not restart the period");

    applyCheckInterval(timer, 2);
    QVERIFY(timer.isActive());
    QVERIFY2(timer.remainingTime() > 119500, "a changed value restarts the period");
}

QTEST_GUILESS_MAIN(TestIpCheck)
#include "tst_ipcheck.moc"
