#include "notify/notificationrun.h"

#include "core/apperror.h"
#include "core/discardederror.h"
#include "core/fileio.h"
#include "core/oneline.h"
#include "log/logbook.h"

#include <QTimer>
#include <utility>

namespace {
constexpr int minimumAddressLength = 8;

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}
} // namespace

NotificationRun::NotificationRun(NotificationView &view, ChannelFactory channels, QString appPath,
                                 const Clock &clock, AnsiCodec codec)
    : m_view(view), m_channels(std::move(channels)), m_appPath(std::move(appPath)), m_clock(clock),
      m_codec(std::move(codec))
{}

void NotificationRun::execute(std::function<void()> onCompleted)
{
    if (m_running) {
        m_queued = true;
        if (onCompleted)
            m_queuedCompletions.push_back(std::move(onCompleted));
        return;
    }
    m_running = true;
    m_view.setNotificationRunning(true);
    try {
        runOnce();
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
    m_view.setNotificationRunning(false);
    runQueued();
}

void NotificationRun::runQueued()
{
    if (!m_queued)
        return;
    m_queued = false;
    // Its requesters have gone on long ago: they hear of it only when it completes. A failure is
    // in the log book and retried by the check.
    QTimer::singleShot(0, &m_queuedRunContext,
                       [this, completions = std::exchange(m_queuedCompletions, {})] {
                           try {
                               execute([&completions] {
                                   for (const std::function<void()> &completed : completions)
                                       completed();
                               });
                           } catch (...) {
                               reportDiscardedError("Benachrichtigung nach der laufenden");
                           }
                       });
}

void NotificationRun::runOnce()
{
    const QString address = m_view.currentAddress();
    const qsizetype nul = address.indexOf(QChar(u'\0'));
    if (address.left(nul < 0 ? address.size() : nul).size() < minimumAddressLength)
        throw SilentAbort();
    try {
        deliver(address);
    } catch (const AppError &error) {
        m_pendingFailure = true;
        m_failedAddress = address;
        // A server's reply may span lines; each would look like a line of the log book's own.
        m_view.appendLog(QStringLiteral(" Benachrichtigung fehlgeschlagen: ") +
                         asOneLine(error.message()));
        throw;
    }
    // Delivered: a log book that cannot be saved must not send the notice again.
    m_pendingFailure = false;
    m_view.saveLog();
}

void NotificationRun::deliver(const QString &address)
{
    // A line break would become a header line of the e-mail or a command to the FTP server.
    if (holdsControlCharacter(address))
        throw AppError(QStringLiteral("Die IP-Adresse enthält Steuerzeichen und wird nicht "
                                      "weitergegeben."));
    // "seit:" is when the address changed: a retry of a failed run for it keeps that time.
    const bool retry = m_pendingFailure && address == m_failedAddress;
    const Notice notice{address, addressFilePath(), m_clock.now()};
    const ChannelList channels = m_channels(m_view.settings());
    m_view.setPreviousAddress(address);
    if (!retry)
        m_view.setSince(LogBook::timeStamp(notice.time));
    writeAddressFile(address);
    for (const std::unique_ptr<NotificationChannel> &channel : channels) {
        if (!channel->enabled())
            continue;
        channel->deliver(notice);
        m_view.appendLog(channel->deliveredLine());
    }
}

void NotificationRun::writeAddressFile(const QString &address) const
{
    // No byte-order mark, also on a UTF-8 system: programs that fetch the file want the address
    // as its first bytes.
    const QByteArray bytes = m_codec.encode(address) + QByteArrayLiteral("\r\n");
    int err = 0;
    if (!writeFileAtomically(addressFilePath(), bytes, FileAccess::Default, err))
        throw AppError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                           .arg(addressFilePath(), systemErrorText(err)));
}
