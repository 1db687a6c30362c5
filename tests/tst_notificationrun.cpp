/*
 * Tests a notification run that guards a found address, writes IP.txt (and IPv6.txt when watched),
 * records the notified address with its "since" time, then hands a Notice to each active channel
 * and logs each outcome in a log book. A Fixture wires a FakeView that supplies settings and
 * addresses, FakeChannels that record every delivery and throw AppError on demand, a TestClock and
 * an in-memory TextMemo into one run rooted in a temporary folder. The tests cover what each
 * failure leaves behind, which channels a later retry delivers, and how requests made during a run
 * wait for it and hear of its end. They also cover how holds on the web call defer retries and how
 * an undelivered notice survives the run's close through its pending file.
 */
#include "core/apperror.h"
#include "log/logbook.h"
#include "notify/notificationrun.h"
#include "notify/webcallchannel.h"
#include "notify/webcallhold.h"
#include "support/scriptedchannels.h"
#include "support/testclock.h"
#include "support/testfiles.h"
#include "support/textmemo.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>

// Lets NotificationTrigger serve as a QTest data column, as retryDeliversWhatTheFailedRunLeft_data
// uses it.
Q_DECLARE_METATYPE(NotificationTrigger)

namespace {
// What the program around the run hands it: the addresses the last check found and the
// channels' settings.
struct FakeView
{
    QString address = QStringLiteral("203.0.113.7");
    bool ftp = true;
    bool mail = true;
    // Off by default, so a default run calls only "ftp" then "mail"; tests that need the web call
    // switch it on.
    bool web = false;
    // While false, a found IPv6 address is neither written nor announced ("not watched" row of
    // ipv6InTheRun).
    bool ipv6 = false;
    QString addressIpv6;

    // Builds a fresh Settings on every call, so a field changed between two runs takes effect in
    // the next run. Only these four fields are set; the rest keep their Settings defaults.
    Settings settings() const
    {
        Settings settings;
        settings.ipv6 = ipv6;
        settings.ftpActive = ftp;
        settings.emailActive = mail;
        settings.webActive = web;
        return settings;
    }
};

// Records what the channels were handed, and fails as told.
class FakeChannels
{
public:
    // The failure flags are read at delivery time, so tests flip them between runs to make a first
    // run fail and its retry pass.
    bool ftpFails = false;
    bool mailFails = false;
    bool webFails = false;
    // Replaced in failureLogLineIsOneLine by multi-line and control-character replies to test how
    // failure texts are logged.
    QString ftpError = QStringLiteral("530 Login incorrect.");
    // One entry per attempted delivery, in call order, so failed attempts are listed as well.
    QStringList calls;
    // Appended before the channel is dispatched, so a notice whose delivery then throws is still
    // recorded.
    QList<Notice> notices;
    QByteArray uploadedBytes;
    // Runs inside the FTP delivery after the address file is read and before any failure is
    // thrown. Tests use it to request another run, or to close the run, while one is in progress.
    std::function<void()> duringUpload;
    // Shared with the scripted channels, so a hold or release set here is what the run sees when
    // it decides on retries.
    std::shared_ptr<WebCallHold> webCallHold = std::make_shared<WebCallHold>();

    // The returned factory captures this object, so the FakeChannels must outlive every run built
    // from it. "FTP" and "E-Mail" are matched by name; any other channel is treated as the web
    // call.
    ChannelFactory factory()
    {
        return scriptedChannels(
            [this](const QString &channel, const Notice &notice) {
                notices << notice;
                if (channel == QLatin1String("FTP"))
                    uploadAddressFile(notice.addressFile);
                else if (channel == QLatin1String("E-Mail"))
                    sendMail();
                else
                    callWeb();
            },
            webCallHold);
    }

private:
    // Reads the file the run wrote, so completedRun can compare the bytes the channel saw with the
    // file on disk. If the file cannot be opened, uploadedBytes keeps its earlier value.
    void uploadAddressFile(const QString &path)
    {
        calls << QStringLiteral("ftp");
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            uploadedBytes = file.readAll();
        if (duringUpload)
            duringUpload();
        // Thrown only after the call is recorded and duringUpload has run, so even a failing
        // upload appears in calls.
        if (ftpFails)
            throw AppError(ftpError);
    }
    void sendMail()
    {
        calls << QStringLiteral("mail");
        if (mailFails)
            throw AppError(QStringLiteral("550 5.1.1 Empfänger unbekannt"));
    }
    void callWeb()
    {
        calls << QStringLiteral("web");
        if (webFails)
            throw AppError(QStringLiteral("Web-Aufruf an 127.0.0.1: 911"));
    }
};

// The log book's lines without their stamps.
QStringList unstamped(const QString &text)
{
    // Strips the first two space-separated runs (date and time) but keeps the space after them,
    // which is why expected lines start with a space: "01/01/20 00:00:00 FTP-Upload ok" becomes "
    // FTP-Upload ok".
    static const QRegularExpression stamp(QStringLiteral("^\\S+ \\S+"));
    QStringList lines;
    // Splits on LF or CR LF and skips empty pieces, so a trailing line break adds no empty entry.
    for (const QString &line :
         text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts))
        lines << QString(line).remove(stamp);
    return lines;
}

// Members are built in declaration order, which this order relies on: folder before the log book
// and run that use its path, channels before the run that takes their factory, clock and memo
// before the log book.
struct Fixture
{
    QTemporaryDir folder;
    FakeView view;
    FakeChannels channels;
    TestClock clock;
    TextMemo memo;
    // The memo holds the log book's text in memory; the QuilmIP.txt file holds only what the log
    // book's saves wrote, which savedLines reads.
    LogBook log{memo, folder.filePath(QStringLiteral("QuilmIP.txt")), AnsiCodec("UTF-8"),
                LogBook::defaultChunkBytes, clock};
    // The folder path ends in '/', so IP.txt and IPv6.txt land inside the temporary folder;
    // offen.ini is the run's pending file.
    NotificationRun run{log,
                        channels.factory(),
                        folder.path() + QLatin1Char('/'),
                        folder.path() + QStringLiteral("/offen.ini"),
                        clock,
                        AnsiCodec("UTF-8")};

    Fixture() { run.setNotified({QStringLiteral("198.51.100.1"), {}, {}}); }
    // Each call takes a new settings snapshot from the view; by default there is no completion
    // callback and the trigger is a check.
    void execute(std::function<void()> onCompleted = {},
                 NotificationTrigger trigger = NotificationTrigger::Check)
    {
        run.execute(view.settings(), view.address, view.addressIpv6, std::move(onCompleted),
                    trigger);
    }
    const QString &previous() const { return run.notified().address; }
    const QString &since() const { return run.notified().since; }
    QStringList logLines() const { return unstamped(memo.content); }
    // What the log book's saves put into its file.
    QStringList savedLines() const
    {
        // Compared with logLines to show that a save wrote exactly the lines in memory.
        return unstamped(QString::fromUtf8(readBytes(log.filePath())));
    }
    QByteArray addressFile() const
    {
        QFile file(run.addressFilePath());
        // An absent file yields an empty array, so tests can compare against empty content without
        // checking existence first.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
} // namespace

class TestNotificationRun : public QObject
{
    Q_OBJECT

private slots:
    void guardRefusesShortAddressSilently_data();
    void guardRefusesShortAddressSilently();
    void completedRun();
    void ipv6InTheRun_data();
    void ipv6InTheRun();
    void failureTable_data();
    void failureTable();
    void controlCharacterRefusedBeforeAnythingIsWritten();
    void unwritableAddressFile();
    void runRequestedDuringRunFollowsIt();
    void queuedRunDiesWithItsOwner();
    void waitingRequestHearsOfCompletion_data();
    void waitingRequestHearsOfCompletion();
    void retryKeepsSince();
    void retryDeliversWhatTheFailedRunLeft_data();
    void retryDeliversWhatTheFailedRunLeft();
    void retryWaitsWhileTheChannelIsHeld();
    void heldChannelLeftOutOfTheRetry();
    void otherNoticeGoesToEveryChannel_data();
    void otherNoticeGoesToEveryChannel();
    void userRequestWithFailurePendingSetsSince();
    void undeliveredNoticeOutlivesTheProgram();
    void closeDuringDeliveryWritesNothing();
    void userRequestWaitingForARunStaysTheUsers();
    void failureLogLineIsOneLine_data();
    void failureLogLineIsOneLine();
    void unknownSecurityRefused_data();
    void unknownSecurityRefused();
};

void TestNotificationRun::guardRefusesShortAddressSilently_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("passes");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("7 characters") << QStringLiteral("1.2.3.4") << false;
    QTest::newRow("8 characters") << QStringLiteral("10.0.0.1") << true;
    QTest::newRow("NUL within the first 8")
        << QStringLiteral("1.2.3").append(QChar(u'\0')).append(QStringLiteral("4567")) << false;
}

void TestNotificationRun::guardRefusesShortAddressSilently()
{
    QFETCH(QString, address);
    QFETCH(bool, passes);
    Fixture f;
    f.view.address = address;
    // Both channels are off, so a passing address completes without deliveries and only the record
    // is checked.
    f.view.ftp = f.view.mail = false;
    if (passes) {
        f.execute();
        QCOMPARE(f.previous(), address);
        return;
    }
    // A refused address aborts silently, leaving the record, the address file, the log and the
    // pending state exactly as they were.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, f.execute());
    QCOMPARE(f.previous(), QStringLiteral("198.51.100.1"));
    QVERIFY(f.since().isEmpty());
    QVERIFY(!QFile::exists(f.run.addressFilePath()));
    QVERIFY(f.logLines().isEmpty());
    QVERIFY(f.savedLines().isEmpty());
    QVERIFY(!f.run.hasPendingFailure());
}

void TestNotificationRun::completedRun()
{
    Fixture f;
    // A default run uploads first and then mails; both succeed.
    f.execute();
    QCOMPARE(f.previous(), QStringLiteral("203.0.113.7"));
    QVERIFY(!f.since().isEmpty());
    // Exactly the address and CR LF, without a byte-order mark.
    QCOMPARE(f.addressFile(), QByteArray("203.0.113.7\r\n"));
    QCOMPARE(f.channels.uploadedBytes, QByteArray("203.0.113.7\r\n"));
    QCOMPARE(f.channels.calls, (QStringList{"ftp", "mail"}));
    QCOMPARE(f.logLines(), (QStringList{" FTP-Upload ok", " Email gesendet"}));
    // A completed run saves the log book, so the file holds the same lines as the memo.
    QCOMPARE(f.savedLines(), f.logLines());
}

void TestNotificationRun::ipv6InTheRun_data()
{
    QTest::addColumn<bool>("watched");
    QTest::addColumn<QString>("found");
    // "watched, none found" writes no IPv6 file and sends an empty IPv6 address; "not watched"
    // ignores a found address entirely.
    QTest::addColumn<QString>("announced"); // the notice's IPv6 address, and IPv6.txt's

    QTest::newRow("watched") << true << u"2001:db8::8"_qs << u"2001:db8::8"_qs;
    QTest::newRow("watched, none found") << true << QString() << QString();
    QTest::newRow("not watched") << false << u"2001:db8::8"_qs << QString();
}

// IP.txt keeps its one line; the IPv6 address goes beside it, and the previous one along.
void TestNotificationRun::ipv6InTheRun()
{
    QFETCH(bool, watched);
    QFETCH(QString, found);
    QFETCH(QString, announced);
    Fixture f;
    f.view.ipv6 = watched;
    f.view.addressIpv6 = found;
    // A previous IPv6 address is recorded so an announced one is a change with a previous address
    // to pass along.
    f.run.setNotified({QStringLiteral("198.51.100.1"), QStringLiteral("2001:db8::1"), {}});
    f.execute();

    QCOMPARE(f.addressFile(), QByteArray("203.0.113.7\r\n"));
    QFile ipv6File(f.run.ipv6FilePath());
    QCOMPARE(ipv6File.exists(), !announced.isEmpty());
    // The open succeeds only when the file exists, so rows that announce nothing skip the content
    // check.
    if (ipv6File.open(QIODevice::ReadOnly))
        QCOMPARE(ipv6File.readAll(), announced.toLatin1() + "\r\n");
    // Two notices, one each for FTP and e-mail; the first stands for both.
    QCOMPARE(f.channels.notices.size(), 2);
    const Notice &notice = f.channels.notices.constFirst();
    QCOMPARE(notice.ipv6Address, announced);
    QCOMPARE(notice.ipv6File.isEmpty(), announced.isEmpty());
    QCOMPARE(notice.previousIpv6Address.isEmpty(), announced.isEmpty());
    // When nothing is announced, the recorded IPv6 address keeps its earlier value instead of
    // being cleared.
    QCOMPARE(f.run.notified().ipv6,
             announced.isEmpty() ? QStringLiteral("2001:db8::1") : announced);
}

void TestNotificationRun::failureTable_data()
{
    QTest::addColumn<bool>("ftp");
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("ftpFails");
    QTest::addColumn<bool>("mailFails");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("log");
    // 1 when the log book's file exists after the run, 0 when it does not: a run that ends in
    // failure logs lines in memory but does not save.
    QTest::addColumn<int>("saves");

    const QString ftpOk = QStringLiteral(" FTP-Upload ok");
    const QString mailOk = QStringLiteral(" Email gesendet");
    const QString ftpFailed =
        QStringLiteral(" Benachrichtigung fehlgeschlagen: 530 Login incorrect.");
    const QString mailFailed =
        QStringLiteral(" Benachrichtigung fehlgeschlagen: 550 5.1.1 Empfänger unbekannt");
    // Even a run with no channels completes and saves, so the file exists while holding no lines.
    QTest::newRow("both channels off")
        << false << false << false << false << QStringList{} << QStringList{} << 1;
    QTest::newRow("FTP only") << true << false << false << false << QStringList{"ftp"}
                              << QStringList{ftpOk} << 1;
    QTest::newRow("e-mail only") << false << true << false << false << QStringList{"mail"}
                                 << QStringList{mailOk} << 1;
    // A failing upload ends the run, so e-mail is never called although it is on.
    QTest::newRow("FTP fails, no e-mail")
        << true << true << true << false << QStringList{"ftp"} << QStringList{ftpFailed} << 0;
    // The upload's success line stays in the log ahead of the e-mail failure.
    QTest::newRow("e-mail fails after FTP")
        << true << true << false << true << QStringList{"ftp", "mail"}
        << QStringList{ftpOk, mailFailed} << 0;
}

void TestNotificationRun::failureTable()
{
    QFETCH(bool, ftp);
    QFETCH(bool, mail);
    QFETCH(bool, ftpFails);
    QFETCH(bool, mailFails);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, log);
    QFETCH(int, saves);

    Fixture f;
    f.view.ftp = ftp;
    f.view.mail = mail;
    f.channels.ftpFails = ftpFails;
    f.channels.mailFails = mailFails;
    const bool fails = ftpFails || mailFails;
    bool thrown = false;
    try {
        f.execute();
    } catch (const AppError &) {
        thrown = true;
    }
    QCOMPARE(thrown, fails);
    QCOMPARE(f.channels.calls, calls);
    QCOMPARE(f.logLines(), log);
    // Existence of the file stands for whether the run saved; the row's saves value is 1 or 0.
    QCOMPARE(QFile::exists(f.log.filePath()), saves == 1);
    // Labels and IP.txt are done before the channels, whatever happens there.
    QCOMPARE(f.previous(), QStringLiteral("203.0.113.7"));
    QCOMPARE(f.addressFile(), QByteArray("203.0.113.7\r\n"));
    QCOMPARE(f.run.hasPendingFailure(), fails);

    // The next run that gets through clears the failure.
    f.channels.ftpFails = f.channels.mailFails = false;
    // Same address again, now delivered without failure, so this run retries the pending notice.
    f.execute();
    QVERIFY(!f.run.hasPendingFailure());
}

void TestNotificationRun::controlCharacterRefusedBeforeAnythingIsWritten()
{
    Fixture f;
    // The CR LF and the text after it would put a second line into IP.txt and into the notice. The
    // address is refused with AppError before anything is written, and unlike the short-address
    // guard it leaves a pending failure.
    f.view.address = QStringLiteral("203.0.113.7\r\nRCPT TO:<x@y>");
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute());
    QCOMPARE(f.previous(), QStringLiteral("198.51.100.1"));
    QVERIFY(!QFile::exists(f.run.addressFilePath()));
    QVERIFY(f.channels.calls.isEmpty());
    QVERIFY(f.run.hasPendingFailure());
}

void TestNotificationRun::unwritableAddressFile()
{
    Fixture f;
    FakeChannels channels;
    // A second run on the fixture's log book whose folder cannot exist, built without a clock or
    // codec argument.
    NotificationRun run(f.log, channels.factory(), QStringLiteral("/nonexistent-folder/"),
                        QStringLiteral("/nonexistent-folder/offen.ini"));
    try {
        run.execute(f.view.settings(), f.view.address, {});
        QFAIL("the run must fail");
    } catch (const AppError &error) {
        // Only the start of the message is fixed: it names the file that could not be created, and
        // the rest is left unchecked.
        QVERIFY2(error.message().startsWith(QStringLiteral(
                     "Datei \"/nonexistent-folder/IP.txt\" kann nicht erstellt werden. ")),
                 qPrintable(error.message()));
    }
    QVERIFY(channels.calls.isEmpty());
    // The failure comes before any channel and before any save, so the shared log file stays
    // empty.
    QVERIFY(f.savedLines().isEmpty());
}

void TestNotificationRun::runRequestedDuringRunFollowsIt()
{
    Fixture f;
    f.view.mail = false;
    int nested = 0;
    // During the first upload two more runs are requested: the first waits for the run in
    // progress, and the second joins it, so only one follow-up run happens. The nested counter
    // limits this to the outer upload; the follow-up's own upload only increments it.
    f.channels.duringUpload = [&] {
        if (nested++ == 0) {
            f.execute(); // waits for the run in progress
            f.execute(); // at most one waits
        }
    };
    f.execute();
    // When the outer execute returns only one upload has happened; the waiting run is queued on
    // the event loop, not run inside the first.
    QCOMPARE(f.channels.calls, QStringList{"ftp"});
    // Spins the event loop until the queued run has uploaded as well.
    QTRY_COMPARE(f.channels.calls, (QStringList{"ftp", "ftp"}));
    // Waits a little longer to show that no third run follows.
    QTest::qWait(50);
    QCOMPARE(f.channels.calls.size(), 2);
    // Each of the two runs completed and saved its own success line.
    QCOMPARE(f.savedLines(), (QStringList{" FTP-Upload ok", " FTP-Upload ok"}));
}

// A run destroyed while a request waits for it must not be called back afterwards.
void TestNotificationRun::queuedRunDiesWithItsOwner()
{
    Fixture f;
    f.view.mail = false;
    FakeChannels channels;
    // A heap run on the system clock, so it can be destroyed while its follow-up is still queued;
    // channels is declared before it and outlives it.
    auto run = std::make_unique<NotificationRun>(
        f.log, channels.factory(), f.folder.path() + QLatin1Char('/'),
        f.folder.filePath(QStringLiteral("offen.ini")), Clock::system(), AnsiCodec("UTF-8"));
    channels.duringUpload = [&] {
        // Only the first upload requests another run, which queues it behind the run in progress.
        if (channels.calls.size() == 1)
            run->execute(f.view.settings(), f.view.address, {});
    };
    run->execute(f.view.settings(), f.view.address, {});
    // Destroys the run while its follow-up waits on the event loop.
    run.reset();
    bool laterCallsDone = false; // queued behind the waiting run's call
    QTimer::singleShot(0, [&] { laterCallsDone = true; });
    // Processes events until the zero timer fires; a single "ftp" afterwards shows the queued call
    // touched nothing once its run was gone.
    QTRY_VERIFY(laterCallsDone);
    QCOMPARE(channels.calls, QStringList{"ftp"});
}

void TestNotificationRun::waitingRequestHearsOfCompletion_data()
{
    QTest::addColumn<bool>("followingRunFails");
    QTest::newRow("the run that follows completes") << false;
    QTest::newRow("the run that follows fails") << true;
}

// A request that waits for the run in progress counts as done only when the run that follows
// has completed; a failure there is kept from the user but leaves a line on standard error.
void TestNotificationRun::waitingRequestHearsOfCompletion()
{
    QFETCH(bool, followingRunFails);
    Fixture f;
    f.view.mail = false;
    int completions = 0;
    int requests = 0;
    f.channels.duringUpload = [&] {
        // Only the first upload queues a request; the follow-up run's upload returns early.
        if (requests++ > 0)
            return;
        f.execute([&] { ++completions; });
        // A waiting request's callback is not called while the run it waits for is still in
        // progress.
        QCOMPARE(completions, 0); // only queued
    };
    f.execute([&] { ++completions; });
    QCOMPARE(completions, 1); // the first run's own request
    // Set after the first run has finished but before the queued run starts, so only the follow-up
    // run fails.
    f.channels.ftpFails = followingRunFails;

    if (followingRunFails)
        QTest::ignoreMessage(QtWarningMsg, "QuilmIP: Fehler verworfen (Benachrichtigung nach der "
                                           "laufenden): 530 Login incorrect.");
    QTRY_COMPARE(f.channels.calls.size(), 2);
    QTRY_COMPARE(f.run.hasPendingFailure(), followingRunFails);
    // On failure the waiting request's callback is never called, so only the first request's
    // completion is counted.
    QCOMPARE(completions, followingRunFails ? 1 : 2);
}

// "seit:" is when the address changed, not when a failed notice for it was last tried again.
void TestNotificationRun::retryKeepsSince()
{
    const QString firstRun = QStringLiteral("seit dem ersten Lauf");
    Fixture f;
    f.channels.ftpFails = true;
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute());
    // A failed run still sets since, because the record is updated before the channels.
    QVERIFY(!f.since().isEmpty());
    // Replaces since with a marker for the same address so any later overwrite can be seen.
    f.run.setNotified({f.previous(), {}, firstRun});

    // Same address again: a retry, which must leave since alone whether it fails or completes.
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute());
    f.channels.ftpFails = false;
    f.execute();
    QCOMPARE(f.since(), firstRun);

    f.view.address = QStringLiteral("203.0.113.8"); // a new address is a change
    f.execute();
    QVERIFY(f.since() != firstRun);
}

void TestNotificationRun::retryDeliversWhatTheFailedRunLeft_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<NotificationTrigger>("trigger");
    QTest::addColumn<QStringList>("retried");

    // Columns give the channel that fails in the first run, how the second run is triggered, and
    // the calls expected in that second run, in delivery order ftp, mail, web.
    const auto check = NotificationTrigger::Check;
    QTest::newRow("FTP failed: everything again")
        << "ftp" << check << QStringList{"ftp", "mail", "web"};
    QTest::newRow("e-mail failed after FTP") << "mail" << check << QStringList{"mail", "web"};
    // Otherwise a web call that keeps failing would send the e-mail at every check.
    QTest::newRow("web call failed after FTP and e-mail") << "web" << check << QStringList{"web"};
    // Only the web call failed, yet a user's request delivers to every channel again.
    QTest::newRow("the user's request delivers everything")
        << "web" << NotificationTrigger::User << QStringList{"ftp", "mail", "web"};
}

// A check that retries a failed run's address delivers only what that run did not; the web call
// still hears of the change the failed run was about.
void TestNotificationRun::retryDeliversWhatTheFailedRunLeft()
{
    QFETCH(QString, failing);
    QFETCH(NotificationTrigger, trigger);
    QFETCH(QStringList, retried);

    Fixture f;
    f.view.web = true;
    f.channels.ftpFails = failing == u"ftp";
    f.channels.mailFails = failing == u"mail";
    f.channels.webFails = failing == u"web";
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute());
    // With no hold on any channel, the failure makes a retry due at once.
    QVERIFY(f.run.retryDue(f.view.settings()));

    f.channels.ftpFails = f.channels.mailFails = f.channels.webFails = false;
    // Cleared so only the second run's deliveries and notices are compared.
    f.channels.calls.clear();
    f.channels.notices.clear();
    f.execute({}, trigger);
    QCOMPARE(f.channels.calls, retried);
    for (const Notice &notice : f.channels.notices) {
        QCOMPARE(notice.previousAddress, QStringLiteral("198.51.100.1"));
        QCOMPARE(notice.requestedByUser, trigger == NotificationTrigger::User);
    }
    QVERIFY(!f.run.hasPendingFailure());
    QVERIFY(!f.run.retryDue(f.view.settings()));
}

// A server that asked for a pause, or for no repetition, keeps the checks from retrying; another
// channel left undelivered does not wait for it.
void TestNotificationRun::retryWaitsWhileTheChannelIsHeld()
{
    Fixture f;
    f.view.web = true;
    f.channels.webFails = true;
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute());
    WebCallHold &hold = *f.channels.webCallHold;
    // Key of the first web call in these settings, the same key the hold is looked up by.
    const QByteArray call = webCallKey(webCalls(f.view.settings()).first());
    // Holds the call for 1800 seconds from the clock's current time.
    hold.holdUntil(call, f.clock.time.addSecs(1800),
                   QStringLiteral("Störung beim Anbieter (911)."));
    QVERIFY(f.run.hasPendingFailure());
    QVERIFY(!f.run.retryDue(f.view.settings()));
    // At exactly the end time of the hold a retry is due again, so the end counts as reached when
    // the clock equals it.
    f.clock.time = f.clock.time.addSecs(1800);
    QVERIFY(f.run.retryDue(f.view.settings()));

    // A hold until release is not ended by time passing, even a day later.
    hold.holdUntilReleased(call, QStringLiteral("badauth"));
    f.clock.time = f.clock.time.addDays(1);
    QVERIFY(!f.run.retryDue(f.view.settings()));
    f.view.web = false; // nothing left to wait for: the retry writes IP.txt and saves
    QVERIFY(f.run.retryDue(f.view.settings()));
    f.view.web = true;
    // Releasing the hold makes the retry due again without any time passing.
    hold.release();
    QVERIFY(f.run.retryDue(f.view.settings()));

    hold.holdUntilReleased(call, QStringLiteral("badauth"));
    f.channels.ftpFails = true;
    // The user's run fails at FTP, so FTP is undelivered again.
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute({}, NotificationTrigger::User));
    // The pending FTP delivery makes a retry due even though the web call is still held.
    QVERIFY(f.run.retryDue(f.view.settings()));
}

// A held channel does not fail the checks' retries: its failure is in the log book once, the
// other channels' notice completes, and the channel goes out once the hold ends.
void TestNotificationRun::heldChannelLeftOutOfTheRetry()
{
    Fixture f;
    f.view.web = true;
    f.channels.webFails = true;
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute());
    // After its failure the web call is held until released, so checks cannot deliver it.
    f.channels.webCallHold->holdUntilReleased(webCallKey(webCalls(f.view.settings()).first()),
                                              QStringLiteral("badauth"));
    f.channels.calls.clear();

    int completed = 0;
    f.execute([&completed] { ++completed; });
    // Both check runs complete and call their callbacks without calling any channel: FTP and
    // e-mail were delivered by the failed run, and the web call is held.
    f.execute([&completed] { ++completed; });
    QCOMPARE(completed, 2);
    QVERIFY(f.channels.calls.isEmpty());
    // The only failure line is the first run's; the retries while held add none.
    QCOMPARE(f.logLines().filter(QStringLiteral("fehlgeschlagen")).size(), 1);
    QVERIFY(f.run.hasPendingFailure());
    // The failure stays pending but no retry is due while the hold lasts.
    QVERIFY(!f.run.retryDue(f.view.settings()));

    f.channels.webFails = false;
    f.channels.webCallHold->release();
    QVERIFY(f.run.retryDue(f.view.settings()));
    f.execute();
    // Once released, only the web call goes out, and the pending failure is cleared.
    QCOMPARE(f.channels.calls, QStringList{"web"});
    QVERIFY(!f.run.hasPendingFailure());
}

void TestNotificationRun::otherNoticeGoesToEveryChannel_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("ipv6");
    QTest::addColumn<QStringList>("delivered");
    const QString address = QStringLiteral("203.0.113.7");
    const QString ipv6 = QStringLiteral("2001:db8::7");
    // The first row repeats the failed run's two addresses, so only the web call it left is
    // delivered; a change of either address reaches all three channels.
    QTest::newRow("the same notice: what the failed run left")
        << address << ipv6 << QStringList{"web"};
    QTest::newRow("IPv6 changed") << address << QStringLiteral("2001:db8::8")
                                  << QStringList{"ftp", "mail", "web"};
    QTest::newRow("IPv4 changed") << QStringLiteral("203.0.113.8") << ipv6
                                  << QStringList{"ftp", "mail", "web"};
}

// A retry is for the notice the failed run was about, both addresses; a notice that differs
// from it is a change of its own, which every channel must hear of.
void TestNotificationRun::otherNoticeGoesToEveryChannel()
{
    QFETCH(QString, address);
    QFETCH(QString, ipv6);
    QFETCH(QStringList, delivered);
    Fixture f;
    f.view.web = f.view.ipv6 = true;
    f.view.addressIpv6 = QStringLiteral("2001:db8::7");
    f.channels.webFails = true;
    // FTP and e-mail are delivered and the web call fails, leaving a notice with both addresses
    // pending.
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute());
    f.channels.webFails = false;
    f.channels.calls.clear();

    f.view.address = address;
    f.view.addressIpv6 = ipv6;
    f.execute();
    QCOMPARE(f.channels.calls, delivered);
    QCOMPARE(f.channels.notices.constLast().ipv6Address, ipv6);
    // IPv6.txt holds the run's IPv6 address followed by CR LF, whether it changed or not.
    QCOMPARE(readBytes(f.folder.filePath(QStringLiteral("IPv6.txt"))), ipv6.toLatin1() + "\r\n");
    QVERIFY(!f.run.hasPendingFailure());
}

// "jetzt benachrichtigen" is a notice of its own, also while a failed one is pending.
void TestNotificationRun::userRequestWithFailurePendingSetsSince()
{
    Fixture f;
    f.channels.ftpFails = true;
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute());
    // Since is cleared while the address is kept, so a retry from a check would leave it empty;
    // the user's run sets it anew.
    f.run.setNotified({f.previous(), {}, {}});
    f.channels.ftpFails = false;
    f.execute({}, NotificationTrigger::User);
    QVERIFY(!f.since().isEmpty());
}

// A notice that not every channel received is not lost when the program ends: the next start's
// run delivers what is missing and announces the change the failed run was about.
void TestNotificationRun::undeliveredNoticeOutlivesTheProgram()
{
    Fixture f;
    f.channels.mailFails = true;
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute());
    // After the close the pending file holds the notice e-mail never received, and the next run
    // reads it back.
    f.run.close();

    FakeChannels channels;
    // A new run on the same folder and pending file, with fresh channels, built without a codec
    // argument.
    NotificationRun next(f.log, channels.factory(), f.folder.path() + QLatin1Char('/'),
                         f.run.pendingFilePath(), f.clock);
    // Its record names a different address, yet the restored notice decides what the retry reports
    // as the previous address.
    next.setNotified({QStringLiteral("192.0.2.1"), {}, {}});
    next.restorePending();
    QVERIFY(next.retryDue(f.view.settings()));
    next.execute(f.view.settings(), f.view.address, {});
    // Only e-mail goes out, since the upload succeeded before the close.
    QCOMPARE(channels.calls, QStringList{"mail"});
    QCOMPARE(channels.notices.constFirst().previousAddress, QStringLiteral("198.51.100.1"));
    // A completed retry removes the pending file.
    QVERIFY(!QFile::exists(f.run.pendingFilePath()));

    NotificationRun third(f.log, channels.factory(), f.folder.path() + QLatin1Char('/'),
                          f.run.pendingFilePath(), f.clock);
    third.restorePending();
    // A third start finds no pending file and so no pending failure.
    QVERIFY(!third.hasPendingFailure());
}

// The program closed while a channel waited for its server: the answer that comes in after the
// log book's last line adds no line and no save, and the notice stays undelivered for the next
// start.
void TestNotificationRun::closeDuringDeliveryWritesNothing()
{
    Fixture f;
    f.channels.duringUpload = [&f] {
        // Closes the run from inside the upload, while it waits on the channel.
        f.run.close();
    };
    // The run ends in SilentAbort, not AppError, once it finds itself closed.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, f.execute());
    QVERIFY(f.logLines().isEmpty());
    QVERIFY(f.savedLines().isEmpty());
    // FTP is still listed as undelivered although its upload call returned, because the close came
    // before its outcome was recorded.
    QCOMPARE(f.run.unfinishedNotice()->undelivered, (QStringList{"FTP", "E-Mail"}));
    QVERIFY(readPendingNotice(f.run.pendingFilePath()) == f.run.unfinishedNotice());
    // Once closed, every further run aborts silently.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, f.execute());
}

// "jetzt benachrichtigen" pressed during a check's run: the run that follows is the user's, and
// a held web call goes ahead in it.
void TestNotificationRun::userRequestWaitingForARunStaysTheUsers()
{
    Fixture f;
    f.view.mail = false;
    f.channels.duringUpload = [&] {
        // Only the first upload requests the user's run, which then waits behind the check's run.
        if (f.channels.calls.size() == 1)
            f.execute({}, NotificationTrigger::User);
    };
    f.execute();
    // Processes events until the queued user's run has delivered its notice.
    QTRY_COMPARE(f.channels.notices.size(), 2);
    QVERIFY(!f.channels.notices[0].requestedByUser);
    QVERIFY(f.channels.notices[1].requestedByUser);
}

void TestNotificationRun::failureLogLineIsOneLine_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");

    // Each CR LF becomes " | ", so the stamp-like text inside the reply stays within the single
    // failure line.
    QTest::newRow("multi-line reply forging a line")
        << QStringLiteral("550-Zugriff verweigert\r\n01/01/20 00:00:00 FTP-Upload ok\r\n550 Ende")
        << QStringLiteral("550-Zugriff verweigert | 01/01/20 00:00:00 FTP-Upload ok | 550 Ende");
    // LF, a lone CR and CR LF all count as breaks; empty lines are dropped and a trailing break
    // adds nothing, so "a\n\nb\rc\n" becomes "a | b | c".
    QTest::newRow("LF, lone CR, empty lines")
        << QStringLiteral("a\n\nb\rc\n") << QStringLiteral("a | b | c");
    // U+2028, U+2029 and U+0085 are treated as line breaks as well.
    QTest::newRow("Unicode line breaks")
        << QStringLiteral("a\u2028b\u2029c\u0085d") << QStringLiteral("a | b | c | d");
    // ESC and NUL become U+FFFD while the characters after them stay; a tab becomes a space.
    QTest::newRow("control characters")
        << QStringLiteral("a\x1B[2Jb\tc").append(QChar(u'\0')).append(u'd')
        << QStringLiteral("a\uFFFD[2Jb c\uFFFDd");
}

// A failure text in the log book is one line, whatever the server replied.
void TestNotificationRun::failureLogLineIsOneLine()
{
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    Fixture f;
    f.channels.ftpFails = true;
    f.channels.ftpError = reply;
    QVERIFY_THROWS_EXCEPTION(AppError, f.execute());
    // The failure adds exactly one line to the log book's memo.
    QCOMPARE(f.logLines(),
             QStringList{QStringLiteral(" Benachrichtigung fehlgeschlagen: ") + shown});
}

void TestNotificationRun::unknownSecurityRefused_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("key");
    // Each row names a channel and the settings key its refusal message must contain.
    QTest::newRow("upload") << "FTP"
                            << "FTP/Security";
    QTest::newRow("e-mail") << "E-Mail"
                            << "EMAIL/Security";
}

// A security the settings file holds but this version does not know refuses the channel before
// it reaches its server, naming the key.
void TestNotificationRun::unknownSecurityRefused()
{
    QFETCH(QString, channel);
    QFETCH(QString, key);
    Settings settings;
    // Both securities are set to UnknownChoice, so whichever channel the row picks meets an
    // unknown value.
    settings.emailSecurity = UnknownChoice;
    settings.ftpSecurity = UnknownChoice;
    WebCallHold hold;
    // Uses the standard channels with a local hold, not the scripted fakes.
    for (const std::unique_ptr<NotificationChannel> &each : standardChannels(settings, hold)) {
        if (each->name() != channel)
            continue;
        try {
            Notice notice;
            notice.address = QStringLiteral("203.0.113.7");
            // A path that does not exist: the message is compared exactly, so any file error ahead
            // of the refusal would fail the test.
            notice.addressFile = QStringLiteral("/nonexistent/IP.txt");
            each->deliver(notice);
            QFAIL("the channel must refuse");
        } catch (const AppError &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Die Verbindungssicherheit in \"%1\" ist unbekannt. Bitte "
                                    "wählen Sie sie in den Einstellungen aus.")
                         .arg(key));
        }
        // Only the matching channel is tried; reaching the end of the loop means no channel has
        // that name.
        return;
    }
    QFAIL("no such channel");
}

// Runs the tests with a core application and no GUI; its event loop drives the QTRY checks and the
// queued runs. The moc include is needed because the Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestNotificationRun)
#include "tst_notificationrun.moc"
