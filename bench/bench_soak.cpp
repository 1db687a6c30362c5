// A long run in one process: the session checks the address against the local lookup page and
// notifies over STARTTLS e-mail and explicit FTPS upload again and again, as a program left
// running for years does. After a warm-up it watches what must not grow: resident memory, the
// heap's bytes in use, open file descriptors and threads. The log book keeps every line of the
// run in memory (it has no size limit), so its buffer is shown beside them: a leak is heap growth
// beyond it, or a descriptor or thread more. The exit status is 1 for a leak or a failed step.
// Usage: bench_soak [--clear-log | --service] [checks [runs]]; by default 10,000 checks and a
// notification run after every tenth. --clear-log empties the log book after every run, as the
// clear tile does, which shows the rest of the program without the log book's growth. --service
// runs the session as quilmipd does: no log page, every line written through, none kept.
#include "monitor/iplookup.h"
#include "net/curltransfer.h"
#include "net/offthread.h"
#include "notify/ftpchannel.h"
#include "notify/mailchannel.h"
#include "session/session.h"
#include "support/fakenetwork.h"
#include "support/ftpserver.h"
#include "support/localservers.h"
#include "support/smtpserver.h"
#include "support/testcertificates.h"
#include "support/textmemo.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

constexpr qint64 memoryGoalKiB = 1024;

struct Figures
{
    qint64 rssKiB = 0;
    qint64 heapKiB = 0;
    qint64 logKiB = 0; // the buffer of the log book's text
    qint64 descriptors = 0;
    qint64 threads = 0;
};

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

// The heap's bytes in use as malloc counts them, in every arena (its per-thread caches of freed
// blocks included): unlike the resident size, it does not keep the high-water mark of a
// fragmented heap.
qint64 heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}

qint64 entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

// A thread the pool has let go may still be ending for a moment. Once the pools are drained, none
// but the main thread has work here.
qint64 threadCount()
{
    const QString tasks = QStringLiteral("/proc/self/task");
    for (int attempt = 0; attempt < 100 && entries(tasks) > 1; ++attempt)
        QThread::msleep(20);
    return entries(tasks);
}

// The pools keep idle threads for reuse for half a minute; they are let go first, so that what
// is counted are threads that nobody will end.
Figures measure(const TextMemo &memo)
{
    networkThreadPool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    Figures figures;
    figures.threads = threadCount();
    figures.rssKiB = residentKiB();
    figures.heapKiB = heapInUseKiB();
    figures.logKiB = memo.content.capacity() * qint64(sizeof(QChar)) / 1024;
    // Listing the folder opens one descriptor of its own, which is gone again when counted.
    figures.descriptors = entries(QStringLiteral("/proc/self/fd")) - 1;
    return figures;
}

// The settings of a user whose FTP and mail servers are the local ones, both encrypted.
Settings localSettings(const FtpServer &ftps, const SmtpServer &startTls)
{
    Settings settings;
    settings.ftpActive = true;
    settings.ftpHost = QStringLiteral("127.0.0.1");
    settings.ftpPort = ftps.port();
    settings.ftpSecurity = int(FtpSecurity::ExplicitTls);
    settings.ftpUser = FtpServer::user();
    settings.ftpPassword = FtpServer::password();
    settings.ftpTarget = QStringLiteral("/IP.txt");
    settings.emailActive = true;
    settings.emailServer = QStringLiteral("127.0.0.1");
    settings.emailPort = startTls.port();
    settings.emailSecurity = int(MailSecurity::StartTls);
    settings.emailAuthent = false;
    settings.emailAdresse = QStringLiteral("quilmip@beispiel.example");
    settings.emailRec = QStringLiteral("bernd@beispiel.example");
    return settings;
}

class Soak
{
public:
    Soak(Session &session, const TextMemo &memo, bool clearLog)
        : m_session(session), m_memo(memo), m_clearLog(clearLog)
    {}

    // The given number of checks, with the notification runs spread evenly among them.
    void run(int checks, int runs)
    {
        int runsDone = 0;
        for (int i = 1; i <= checks; ++i) {
            step([this] { m_session.checkNow(); });
            const int runsDue = int(qint64(i) * runs / checks);
            for (; runsDone < runsDue; ++runsDone) {
                step([this] { m_session.notifyNow(); });
                if (m_clearLog)
                    step([this] { m_session.clearLog(); });
            }
        }
        m_checks += checks;
        m_runs += runsDone;
    }

    static void header()
    {
        std::printf("%-10s %6s %5s | %7s %6s | %6s %6s | %6s %6s | %3s %3s | %7s %3s | %7s\n",
                    "phase", "checks", "runs", "RSS KiB", "+", "heap", "+", "log", "+", "fds", "+",
                    "threads", "+", "seconds");
    }

    // The figures now, and their growth since base.
    Figures row(const char *phase, const Figures &base)
    {
        const Figures now = measure(m_memo);
        print(phase, now, base);
        return now;
    }

    void print(const char *phase, const Figures &now, const Figures &base) const
    {
        std::printf("%-10s %6d %5d | %7lld %+6lld | %6lld %+6lld | %6lld %+6lld | %3lld %+3lld | "
                    "%7lld %+3lld | %7.1f\n",
                    phase, m_checks, m_runs, now.rssKiB, now.rssKiB - base.rssKiB, now.heapKiB,
                    now.heapKiB - base.heapKiB, now.logKiB, now.logKiB - base.logKiB,
                    now.descriptors, now.descriptors - base.descriptors, now.threads,
                    now.threads - base.threads,
                    std::chrono::duration<double>(Clock::now() - m_begin).count());
        std::fflush(stdout);
    }

    int failures() const { return m_failures; }

private:
    using Clock = std::chrono::steady_clock;

    template <typename Step> void step(Step work)
    {
        try {
            work();
        } catch (const AppError &error) {
            if (m_failures++ < 5)
                std::fprintf(stderr, "step failed: %s\n", qPrintable(error.message()));
        }
    }

    Session &m_session;
    const TextMemo &m_memo;
    bool m_clearLog;
    int m_checks = 0;
    int m_runs = 0;
    int m_failures = 0;
    Clock::time_point m_begin = Clock::now();
};

struct Arguments
{
    bool clearLog = false;
    bool service = false;
    int checks = 10000;
    int runs = 0; // a tenth of the checks unless given
};

Arguments parse(const QStringList &arguments)
{
    Arguments parsed;
    QList<int> counts;
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--clear-log"))
            parsed.clearLog = true;
        else if (argument == QLatin1String("--service"))
            parsed.service = true;
        else if (const int value = argument.toInt(); value > 0)
            counts.append(value);
    }
    parsed.checks = counts.value(0, parsed.checks);
    parsed.runs = counts.value(1, parsed.checks / 10);
    return parsed;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only local traffic, whatever the shell's proxy settings say.
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    CurlGlobal curl;
    QCoreApplication app(argc, argv);
    const Arguments arguments = parse(app.arguments());
    const int checks = arguments.checks;
    const int runs = arguments.runs;

    TestCertificates certificates;
    if (!certificates.create()) {
        std::fprintf(stderr, "certificates: %s\n", qPrintable(certificates.errorString()));
        return 1;
    }
    certificates.trust();
    const QString pem = certificates.pemFile(TestCertificates::Kind::Valid);
    LookupPageServer page;
    SmtpServer startTls;
    FtpServer ftps(FtpServer::Security::ExplicitTls);
    ftps.useCertificate(pem);
    if (!page.start() || !startTls.configure({}, {pem, true}) || !startTls.start() ||
        !ftps.start()) {
        std::fprintf(stderr, "local servers: %s %s %s\n", qPrintable(page.errorString()),
                     qPrintable(startTls.errorString()), qPrintable(ftps.errorString()));
        return 1;
    }

    // The settings file as the user left it: both channels on, pointing at the local servers.
    QTemporaryDir folder;
    const QString path = folder.path() + QLatin1Char('/');
    {
        IniFile ini(settingsIniPath(path));
        saveSettings(ini, {localSettings(ftps, startTls), {}});
    }
    FakeConnection connection;
    HttpIpLookup lookup(page.host());
    SessionOptions options;
    options.writeLogThrough = arguments.service;
    options.saveRunStateOnly = arguments.service;
    Session session(path, path, connection, lookup, {}, Clock::system(), options);
    QObject::connect(&session, &Session::errorOccurred, [](const QString &message) {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
    });
    // The log page's place: the log book's text, where its size can be read. The service has
    // none: its log book keeps its text in the session, and keeps none of it.
    TextMemo memo;
    if (!arguments.service)
        session.attachLogView(memo);
    session.start();
    QEventLoop started; // the deferred start comes a second later
    QObject::connect(&session, &Session::deferredStartBegun, &started, &QEventLoop::quit);
    started.exec();

    Soak soak(session, memo, arguments.clearLog);
    Soak::header();
    soak.run(std::max(1, checks / 50), std::max(1, runs / 50));
    const Figures base = measure(memo);
    soak.print("warm-up", base, base);
    Figures end;
    for (int quarter = 1; quarter <= 4; ++quarter) {
        soak.run(checks * quarter / 4 - checks * (quarter - 1) / 4,
                 runs * quarter / 4 - runs * (quarter - 1) / 4);
        end = soak.row(quarter < 4 ? "soak" : "soak end", base);
    }
    session.close();
    soak.row("closed", base);

    const qint64 rssGrowth = end.rssKiB - base.rssKiB;
    const qint64 logGrowth = end.logKiB - base.logKiB;
    const qint64 heapBeyondLog = end.heapKiB - base.heapKiB - logGrowth;
    const bool leaked = heapBeyondLog > memoryGoalKiB || end.descriptors > base.descriptors ||
                        end.threads > base.threads;
    std::printf(
        "\nAfter the warm-up: RSS %+lld KiB (goal: at most %+lld: %s), of it the log book's "
        "buffer %+lld KiB.\nHeap beyond the log book %+lld KiB, descriptors %+lld, threads "
        "%+lld, failed steps %d: %s\n",
        rssGrowth, memoryGoalKiB, rssGrowth <= memoryGoalKiB ? "kept" : "missed", logGrowth,
        heapBeyondLog, end.descriptors - base.descriptors, end.threads - base.threads,
        soak.failures(), leaked ? "LEAK" : "no leak");
    return leaked || soak.failures() > 0 ? 1 : 0;
}
