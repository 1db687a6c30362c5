#include "notify/notificationrun.h"

#include "core/apperror.h"
#include "core/discardederror.h"
#include "core/fileio.h"
#include "core/oneline.h"
#include "log/logbook.h"
#include "log/logphrases.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

namespace {
constexpr int minimumAddressLength = 8;

// Failures the run wrote into the log book already, one line each, as they came.
class LoggedFailures : public AppError
{
public:
    using AppError::AppError;
};

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}
} // namespace

NotificationRun::NotificationRun(LogBook &log, ChannelFactory channels, QString appPath,
                                 QString pendingPath, const Clock &clock, AnsiCodec codec)
    : m_log(log), m_channels(std::move(channels)), m_appPath(std::move(appPath)),
      m_pendingPath(std::move(pendingPath)), m_clock(clock), m_codec(std::move(codec))
{}

void NotificationRun::setNotified(const NotifiedAddresses &notified)
{
    m_notified = notified;
    emit notifiedChanged(m_notified);
}

void NotificationRun::countIpv6ChangesFrom(const QString &address)
{
    m_notified.ipv6 = address;
    emit notifiedChanged(m_notified);
}

void NotificationRun::restorePending()
{
    if (const std::optional<PendingNotice> notice = readPendingNotice(m_pendingPath)) {
        m_notice = *notice;
        m_pendingFailure = true;
    }
}

void NotificationRun::close()
{
    m_closed = true;
    m_queued = false;
    // A run in progress delivers nothing more: what it has not delivered is pending.
    m_pendingFailure = m_pendingFailure || m_running;
    if (m_pendingFailure)
        writePendingNotice(m_pendingPath, m_notice);
}

std::optional<PendingNotice> NotificationRun::unfinishedNotice() const
{
    if (m_running || m_pendingFailure)
        return m_notice;
    return std::nullopt;
}

void NotificationRun::execute(const Settings &settings, const QString &address, const QString &ipv6,
                              std::function<void()> onCompleted, NotificationTrigger trigger)
{
    if (m_closed)
        throw SilentAbort();
    const Request request{settings, address, settings.ipv6 ? ipv6 : QString()};
    if (m_running) {
        m_queued = true;
        m_queuedRequest = request;
        m_queuedByUser = m_queuedByUser || trigger == NotificationTrigger::User;
        if (onCompleted)
            m_queuedCompletions.push_back(std::move(onCompleted));
        return;
    }
    m_running = true;
    emit runningChanged(true);
    try {
        runOnce(request, trigger);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (onCompleted)
        onCompleted();
}

void NotificationRun::finish()
{
    m_running = false;
    emit runningChanged(false);
    runQueued();
}

void NotificationRun::runQueued()
{
    if (!m_queued)
        return;
    m_queued = false;
    // Its requesters have gone on long ago: they hear of it only when it completes. A failure is
    // in the log book and retried by the check.
    const NotificationTrigger trigger = std::exchange(m_queuedByUser, false)
                                            ? NotificationTrigger::User
                                            : NotificationTrigger::Check;
    QTimer::singleShot(0, &m_queuedRunContext,
                       [this, trigger, request = m_queuedRequest,
                        completions = std::exchange(m_queuedCompletions, {})] {
                           try {
                               execute(
                                   request.settings, request.address, request.ipv6,
                                   [&completions] {
                                       for (const std::function<void()> &completed : completions)
                                           completed();
                                   },
                                   trigger);
                           } catch (...) {
                               reportDiscardedError("Benachrichtigung nach der laufenden");
                           }
                       });
}

bool NotificationRun::retryDue(const Settings &settings) const
{
    if (!m_pendingFailure)
        return false;
    const QDateTime now = m_clock.now();
    bool held = false;
    for (const std::unique_ptr<NotificationChannel> &channel : m_channels(settings)) {
        if (!channel->enabled() || !m_notice.undelivered.contains(channel->name()))
            continue;
        if (channel->retryAllowed(now))
            return true;
        held = true;
    }
    // With nothing left to deliver, the retry still writes IP.txt and saves the log book.
    return !held;
}

void NotificationRun::runOnce(const Request &request, NotificationTrigger trigger)
{
    const QString &address = request.address;
    const qsizetype nul = address.indexOf(QChar(u'\0'));
    if (address.left(nul < 0 ? address.size() : nul).size() < minimumAddressLength)
        throw SilentAbort();
    try {
        deliver(request, trigger);
    } catch (const AppError &error) {
        if (m_closed)
            throw SilentAbort();
        m_pendingFailure = true;
        if (!dynamic_cast<const LoggedFailures *>(&error))
            logFailure(error);
        keepPending();
        throw;
    }
    // A channel held for now stays pending without failing the run.
    m_pendingFailure = !m_notice.undelivered.isEmpty();
    keepPending();
    // Delivered: a log book that cannot be saved must not send the notice again.
    m_log.save();
}

void NotificationRun::logFailure(const AppError &error)
{
    // A server's reply may span lines; each would look like a line of the log book's own.
    m_log.append(LogPhrase::notificationFailed.toString() + asOneLine(error.message()));
}

// The notice on disk as long as a channel lacks it, so that a crash or a restart loses nothing.
// The delivery's own outcome matters more than this file: its failure is only reported.
void NotificationRun::keepPending()
{
    try {
        if (m_pendingFailure)
            writePendingNotice(m_pendingPath, m_notice);
        else
            removePendingNotice(m_pendingPath);
    } catch (...) {
        reportDiscardedError("offene Benachrichtigung");
    }
}

void NotificationRun::deliver(const Request &request, NotificationTrigger trigger)
{
    const QString &address = request.address;
    const QString &ipv6 = request.ipv6;
    // "seit:" is when the address changed: a retry of a failed run for it keeps that time.
    const bool retry = m_pendingFailure && address == m_notice.address && ipv6 == m_notice.ipv6;
    // A check's retry leaves out what the failed run delivered: a web call that keeps failing
    // must not bring the e-mail again at every check. The user's request delivers everything.
    const bool onlyUndelivered = retry && trigger == NotificationTrigger::Check;
    const QDateTime now = m_clock.now();
    Settings settings = request.settings;
    QString secretsMissing;
    const bool secretsRead = !m_secrets || m_secrets(settings, &secretsMissing);
    // Closed while the keyring was asked.
    if (m_closed)
        throw SilentAbort();
    ChannelList channels = m_channels(settings);
    std::erase_if(channels, [&](const std::unique_ptr<NotificationChannel> &channel) {
        return !channel->enabled() ||
               (onlyUndelivered && !m_notice.undelivered.contains(channel->name()));
    });
    // A retry announces the change the failed run was about.
    if (!retry)
        m_notice = {address, ipv6, m_notified.address, m_notified.ipv6, {}};
    m_notice.undelivered.clear();
    for (const std::unique_ptr<NotificationChannel> &channel : channels)
        m_notice.undelivered << channel->name();
    // A line break would become a header line of the e-mail or a command to the FTP server.
    if (holdsControlCharacter(address) || holdsControlCharacter(ipv6))
        throw AppError(QCoreApplication::translate(
            "NotificationRun", "Die IP-Adresse enthält Steuerzeichen und wird nicht "
                               "weitergegeben."));
    // Every channel stays undelivered: none runs with an empty password instead.
    if (!secretsRead)
        throw AppError(secretsMissing);
    // A channel held for now stays undelivered; its failure is in the log book once, from the
    // run that was held.
    if (onlyUndelivered)
        std::erase_if(channels, [&now](const std::unique_ptr<NotificationChannel> &channel) {
            return !channel->retryAllowed(now);
        });

    Notice notice;
    notice.address = address;
    notice.addressFile = addressFilePath();
    notice.time = now;
    notice.previousAddress = m_notice.previous;
    notice.requestedByUser = trigger == NotificationTrigger::User;
    m_notified.address = address;
    if (!retry || notice.requestedByUser)
        m_notified.since = LogBook::timeStamp(notice.time);
    if (!ipv6.isEmpty())
        m_notified.ipv6 = ipv6;
    emit notifiedChanged(m_notified);
    writeAddressFile(addressFilePath(), address);
    if (!ipv6.isEmpty()) {
        notice.ipv6Address = ipv6;
        notice.ipv6File = ipv6FilePath();
        notice.previousIpv6Address = m_notice.previousIpv6;
        writeAddressFile(ipv6FilePath(), ipv6);
    }
    QStringList failures;
    for (const std::unique_ptr<NotificationChannel> &channel : channels) {
        try {
            channel->deliver(notice);
        } catch (const AppError &error) {
            if (channel->failureEndsRun() || m_closed)
                throw;
            logFailure(error);
            failures << error.message();
            continue;
        }
        // Closed meanwhile: the answer came in after the log book's last line was written.
        if (m_closed)
            throw SilentAbort();
        m_notice.undelivered.removeOne(channel->name());
        m_log.append(channel->deliveredLine());
    }
    if (!failures.isEmpty())
        throw LoggedFailures(failures.join(u'\n'));
}

void NotificationRun::writeAddressFile(const QString &path, const QString &address) const
{
    // No byte-order mark, also on a UTF-8 system: programs that fetch the file want the address
    // as its first bytes.
    const QByteArray bytes = m_codec.encode(address) + QByteArrayLiteral("\r\n");
    int err = 0;
    if (!writeFileAtomically(path, bytes, FileAccess::Default, err))
        throw AppError(QCoreApplication::translate("NotificationRun",
                                                   "Datei \"%1\" kann nicht erstellt werden. %2")
                           .arg(path, systemErrorText(err)));
}
