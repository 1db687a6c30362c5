#include "core/apperror.h"
#include "log/logbook.h"
#include "monitor/checkinterval.h"
#include "monitor/connectionstate.h"
#include "monitor/ipcheck.h"
#include "monitor/notifier.h"
#include "support/fakenetwork.h"
#include "support/textmemo.h"

#include <QRegularExpression>
#include <QTemporaryDir>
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

// Stands in for the notification run: records the requests and ends them as told.
class FakeNotifier : public Notifier
{
public:
    NotifiedAddresses notifiedAddresses;
    int notifications = 0;
    RunOutcome outcome = RunOutcome::Completes;
    // Requests that had to wait for a run in progress (outcome Waits) hear of it here.
    QList<std::function<void()>> waiting;
    bool pending = false;
    QString lastAddress;
    QString lastIpv6;

    void notify(const Settings &, const QString &address, const QString &ipv6,
                std::function<void()> onCompleted) override
    {
        ++notifications;
        lastAddress = address;
        lastIpv6 = ipv6;
        if (outcome == RunOutcome::SilentAbort)
            throw SilentAbort();
        if (outcome == RunOutcome::Fails)
            throw AppError(QStringLiteral("Verbindung abgelehnt"));
        if (outcome == RunOutcome::Waits) {
            waiting << onCompleted;
            return;
        }
        declareNotified();
        if (onCompleted)
            onCompleted();
    }
    // The run that waited is over; only a completed one tells its requesters.
    void endWaitingRun(bool completed)
    {
        if (completed)
            declareNotified();
        for (const std::function<void()> &onCompleted : std::exchange(waiting, {}))
            if (completed && onCompleted)
                onCompleted();
    }
    bool retryDue(const Settings &) const override { return pending; }
    const NotifiedAddresses &notified() const override { return notifiedAddresses; }
    void countIpv6ChangesFrom(const QString &address) override { notifiedAddresses.ipv6 = address; }

private:
    void declareNotified()
    {
        notifiedAddresses.address = lastAddress;
        if (!lastIpv6.isEmpty())
            notifiedAddresses.ipv6 = lastIpv6;
    }
};

struct Fixture
{
    QTemporaryDir folder;
    TextMemo memo;
    LogBook log{memo, folder.filePath(QStringLiteral("QuilmIP.txt"))};
    FakeNotifier notifier;
    FakeConnection connection;
    FakeLookup lookup;
    IpCheck check{connection, lookup, notifier, log};
    Settings settings;
    QList<bool> runningStates;
    QList<bool> connectionStates;
    QStringList notices;
    int found = 0; // addressFound events

    Fixture()
    {
        QObject::connect(&check, &IpCheck::runningChanged,
                         [this](bool running) { runningStates << running; });
        QObject::connect(&check, &IpCheck::connectionChecked,
                         [this](bool connected) { connectionStates << connected; });
        QObject::connect(&check, &IpCheck::addressFound, [this] { ++found; });
        QObject::connect(&check, &IpCheck::addressNoticed,
                         [this](AddressFamily family, const QString &value, const QString &before) {
                             notices << (family == AddressFamily::IPv6 ? QStringLiteral("IPv6 ")
                                                                       : QString()) +
                                            value + QStringLiteral(" vorher ") + before;
                         });
    }
    void execute() { check.execute(settings); }
    // The log book's lines without their stamps.
    QStringList logLines() const
    {
        static const QRegularExpression stamp(QStringLiteral("^\\S+ \\S+"));
        QStringList lines;
        for (const QString &line : memo.content.split(u'\n', Qt::SkipEmptyParts))
            lines << QString(line).remove(stamp);
        return lines;
    }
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
    f.check.setStartRun(1);
    f.execute();

    QCOMPARE(f.connectionStates, QList<bool>{false});
    QCOMPARE(f.logLines(), QStringList{QStringLiteral(" keine Internetverbindung gefunden")});
    QCOMPARE(f.found, 0);
    QCOMPARE(f.check.found(), FoundAddresses());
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
    f.settings.proxyServer = QStringLiteral("proxy:3128");
    f.settings.proxyUser = QStringLiteral("u");
    f.settings.proxyPassword = QStringLiteral("p");
    f.settings.lookupServices = QStringLiteral("https://a.example\nhttp://b.example/ip");
    f.notifier.notifiedAddresses.address = found;
    f.execute();

    QCOMPARE(f.connectionStates, QList<bool>{true});
    QCOMPARE(f.check.found().address, found);
    QCOMPARE(f.found, 1);
    QCOMPARE(f.logLines().value(0), QStringLiteral(" IP: ") + found);
    QCOMPARE(f.lookup.lastProxy.server, QStringLiteral("proxy:3128"));
    QCOMPARE(f.lookup.lastProxy.user, QStringLiteral("u"));
    QCOMPARE(f.lookup.lastProxy.password, QStringLiteral("p"));
    QCOMPARE(f.lookup.lastServices, (QStringList{QStringLiteral("https://a.example"),
                                                 QStringLiteral("http://b.example/ip")}));
    // A failed lookup must not leave the previous answer's service named.
    QCOMPARE(f.check.found().source, found.isEmpty() ? QString() : f.lookup.service);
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
    f.settings.informOnStart = inform;
    f.notifier.outcome = outcome;
    f.notifier.notifiedAddresses.address =
        QStringLiteral("198.51.100.1"); // no comparison in the start branch
    f.check.setStartRun(1);
    bool thrown = false;
    try {
        f.execute();
    } catch (...) {
        thrown = true;
    }
    QCOMPARE(thrown, throws);
    QCOMPARE(f.logLines(), expectedLog);
    QCOMPARE(f.notifier.notifications, expectedNotifications);
    QCOMPARE(f.check.startRun(), startRunAfter);
    QCOMPARE(f.runningStates, (QList<bool>{true, false}));

    // While the notice at start has not completed, the next check takes the start branch again.
    f.memo.content.clear();
    f.notifier.outcome = RunOutcome::Completes;
    f.execute();
    QCOMPARE(f.logLines().contains(QStringLiteral(" Startausführung")), startRunAfter == 1);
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
    f.settings.informOnStart = true;
    f.notifier.outcome = RunOutcome::Waits;
    f.check.setStartRun(1);
    f.execute();
    QVERIFY(!f.logLines().contains(done));
    QCOMPARE(f.check.startRun(), 1);

    f.notifier.endWaitingRun(completes);
    QCOMPARE(f.logLines().contains(done), completes);
    QCOMPARE(f.check.startRun(), completes ? 0 : 1);

    // Until a notice at start has completed, the next check tries it again.
    f.memo.content.clear();
    f.notifier.outcome = RunOutcome::Completes;
    f.execute();
    QCOMPARE(f.notifier.notifications, completes ? 1 : 2);
    QCOMPARE(f.logLines().contains(done), !completes);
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
    f.notifier.notifiedAddresses.address = previous;
    f.notifier.pending = pending;
    f.lookup.result = found;
    f.execute();
    QCOMPARE(f.notifier.notifications, expectedNotifications);
    QCOMPARE(f.logLines(), QStringList{QStringLiteral(" IP: ") + found});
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
    f.notifier.notifiedAddresses.address = stored;
    f.settings.informOnStart = informOnStart;
    f.notifier.outcome = outcome;
    f.check.setStartRun(1);
    for (const QString &address : found) {
        f.lookup.result = address;
        try {
            f.execute();
        } catch (...) {
        }
    }
    QCOMPARE(f.notices, notices);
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
    f.settings.ipv6 = true;
    f.settings.lookupServicesV6 = QStringLiteral("http://[::1]:1/ip");
    f.lookup.resultIpv6 = found;
    f.execute();

    QCOMPARE(f.lookup.callsBoth, 1);
    QCOMPARE(f.lookup.calls, 0);
    QCOMPARE(f.lookup.lastIpv6Services, QStringList{QStringLiteral("http://[::1]:1/ip")});
    QCOMPARE(f.check.found().ipv6, found);
    QCOMPARE(f.logLines(),
             (QStringList{QStringLiteral(" IP: 203.0.113.7"), QStringLiteral(" IPv6: ") + found}));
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
    f.settings.ipv6 = true;
    f.notifier.notifiedAddresses.address = *f.lookup.result;
    f.notifier.notifiedAddresses.ipv6 = stored;
    for (const QString &address : found) {
        f.lookup.resultIpv6 = address;
        f.execute();
    }
    QCOMPARE(f.notifier.notifications, runs);
    QCOMPARE(f.notices, notices);
}

void TestIpCheck::offlineAtStartThenOnline()
{
    Fixture f;
    f.check.setStartRun(1);
    f.connection.connected = false;
    f.execute();
    f.connection.connected = true;
    f.execute();
    QCOMPARE(f.logLines(),
             (QStringList{QStringLiteral(" keine Internetverbindung gefunden"),
                          QStringLiteral(" IP: 203.0.113.7"), QStringLiteral(" Startausführung")}));
    QCOMPARE(f.check.startRun(), 0);
}

void TestIpCheck::checkDuringCheckIsSkipped()
{
    Fixture f;
    f.lookup.duringLookup = [&f] {
        QVERIFY(f.check.isRunning());
        f.execute();
    };
    f.execute();
    QCOMPARE(f.lookup.calls, 1);
    QCOMPARE(f.logLines().size(), 1);
    QVERIFY(!f.check.isRunning());
    QCOMPARE(f.runningStates, (QList<bool>{true, false}));
}

void TestIpCheck::quitDuringLookupEndsCheckSilently()
{
    Fixture f;
    f.lookup.result.reset();
    f.check.setStartRun(1);
    QVERIFY_THROWS_EXCEPTION(SilentAbort, f.execute());
    QVERIFY(f.logLines().isEmpty());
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
