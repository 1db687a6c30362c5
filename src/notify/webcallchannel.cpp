#include "notify/webcallchannel.h"

#include "core/apperror.h"
#include "core/buildconfig.h"
#include "net/offthread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QUrl>
#include <tuple>
#include <type_traits>

namespace {

// The DynDNS2 protocol's pause after a server fault.
constexpr qint64 pauseSeconds = 30 * 60;

// Where the call goes, as the log book names it: host and port, nothing of path or query.
QString hostOf(const QUrl &url)
{
    return url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

AppError failure(const QUrl &url, const QString &reason)
{
    return AppError(QCoreApplication::translate("WebCallChannel", "Web-Aufruf an %1: %2")
                        .arg(hostOf(url), reason));
}

// The settings that make the web call what it is.
auto webCallFields(const Settings &s)
{
    return std::tie(s.webActive, s.webTemplate, s.webUrl, s.webBody, s.webContentType, s.webUser,
                    s.webPassword);
}

// A field for the key: its length, then its text, so that no two fields run into each other. A
// null text is the empty one, as a settings file read anew gives it.
template <typename Field> QByteArray keyPart(const Field &field)
{
    QByteArray text;
    if constexpr (std::is_same_v<Field, QString>)
        text = field.toUtf8();
    else
        text = QByteArray::number(field);
    return QByteArray::number(text.size()) + ':' + text;
}

} // namespace

WebCallChannel::WebCallChannel(const Settings &settings, WebCallHold &hold, HttpLimits limits)
    : m_hold(hold), m_call(webCallKey(settings)), m_enabled(settings.webActive),
      m_template(WebCallTemplate(settings.webTemplate)), m_url(settings.webUrl),
      m_body(settings.webBody), m_contentType(settings.webContentType), m_user(settings.webUser),
      m_password(settings.webPassword), m_proxy{settings.proxyServer, settings.proxyUser,
                                                settings.proxyPassword},
      m_limits(limits)
{}

bool WebCallChannel::retryAllowed(const QDateTime &now) const
{
    return m_hold.reasonAt(m_call, now).isEmpty();
}

HttpRequest WebCallChannel::request(const QUrl &url, const PlaceholderValues &values) const
{
    HttpRequest request;
    request.url = QString::fromLatin1(url.toEncoded());
    request.userAgent = QByteArray("QuilmIP/") + BuildConfig::fileVersion;
    request.proxy = m_proxy;
    request.limits = m_limits;
    request.body = fillPlaceholders(m_body, values, bodyEscape(m_contentType)).toUtf8();
    request.contentType = m_contentType.toUtf8();
    request.user = m_user;
    request.password = m_password;
    request.httpsRedirectsOnly = true;
    // A build with the tests never reaches beyond this machine, whatever a template or a
    // redirect names.
    if (BuildConfig::webCallLocalOnly) {
        request.onlyHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
        request.refusedHostText = QCoreApplication::translate(
            "WebCallChannel", "verweigert, dieser Testaufbau ruft nur 127.0.0.1 und ::1 auf.");
    }
    return request;
}

void WebCallChannel::deliver(const Notice &notice)
{
    const PlaceholderValues values{notice.address, notice.previousAddress, notice.time,
                                   notice.ipv6Address, notice.previousIpv6Address};
    const QUrl url(fillPlaceholders(m_url, values, PlaceholderEscape::Url), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        throw AppError(QCoreApplication::translate(
            "WebCallChannel", "Die Adresse des Web-Aufrufs muss mit http:// oder "
                              "https:// und einem Hostnamen beginnen."));
    if (const QString named = placeholderWithoutAddress({m_url, m_body}, values); !named.isEmpty())
        throw failure(url, QCoreApplication::translate(
                               "WebCallChannel", "Der Wert für %1 ist keine IP-Adresse; der Aufruf "
                                                 "unterbleibt.")
                               .arg(named));
    if (notice.requestedByUser)
        m_hold.release();
    else if (const QString held = m_hold.reasonAt(m_call, notice.time); !held.isEmpty())
        throw failure(url, QCoreApplication::translate("WebCallChannel", "ausgesetzt. ") + held);

    const std::optional<HttpResponse> response =
        runOffUiThread([request = request(url, values)](std::atomic_bool &abort) {
            return httpGet(request, abort);
        });
    if (!response)
        throw SilentAbort(); // the program is quitting
    if (!response->transferred)
        throw failure(url, response->error);
    const WebCallVerdict verdict = judgeAnswer(m_template, response->status, response->body);
    switch (verdict.kind) {
    case WebCallVerdict::Kind::Done:
        return;
    case WebCallVerdict::Kind::Failed:
        throw failure(url, verdict.reason);
    case WebCallVerdict::Kind::NoRetry:
        m_hold.holdUntilReleased(m_call, verdict.reason);
        break;
    case WebCallVerdict::Kind::RetryAfterWait:
        m_hold.holdUntil(m_call, notice.time.addSecs(pauseSeconds), verdict.reason);
        break;
    }
    throw failure(url, m_hold.reasonAt(m_call, notice.time));
}

bool sameWebCall(const Settings &a, const Settings &b)
{
    return webCallFields(a) == webCallFields(b);
}

QByteArray webCallKey(const Settings &settings)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::apply([&hash](const auto &...field) { (hash.addData(keyPart(field)), ...); },
               webCallFields(settings));
    return hash.result();
}
