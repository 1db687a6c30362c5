#include "notify/webcallchannel.h"

#include "core/apperror.h"
#include "core/buildconfig.h"
#include "log/logphrases.h"
#include "net/offthread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>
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

// The settings that make the web call what it is, as the single call of older versions had them.
auto firstFields(const WebCallSettings &c)
{
    return std::tie(c.active, c.templateChoice, c.url, c.body, c.contentType, c.user, c.password);
}

auto laterFields(const WebCallSettings &c)
{
    return std::tie(c.name, c.method, c.headers);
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

// Cloudflare's update goes to the record the lookup found: the lookup's path and its id.
QUrl cloudflareRecordUrl(const QUrl &lookup, const QString &id)
{
    QUrl record = lookup;
    record.setQuery(QString());
    record.setPath(record.path() + u'/' + id);
    return record;
}

// The lookup asks for the record of the address the body sends: AAAA for IPv6, else A.
QUrl cloudflareLookupUrl(const QUrl &url, const QString &body)
{
    QUrl lookup = url;
    QUrlQuery query(lookup);
    query.removeAllQueryItems(QStringLiteral("type"));
    query.addQueryItem(QStringLiteral("type"),
                       body.contains(u"{IPV6}") ? QStringLiteral("AAAA") : QStringLiteral("A"));
    lookup.setQuery(query);
    return lookup;
}

} // namespace

WebCallChannel::WebCallChannel(const WebCallSettings &call, qsizetype position,
                               const ProxySettings &proxy, WebCallHold &hold, HttpLimits limits)
    : m_call(call), m_position(position), m_hold(hold), m_key(webCallKey(call)),
      m_template(WebCallTemplate(call.templateChoice)), m_proxy(proxy), m_limits(limits)
{}

QString WebCallChannel::label() const
{
    if (!m_call.name.trimmed().isEmpty())
        return m_call.name.simplified();
    return m_position == 0 ? QString() : QString::number(m_position + 1);
}

QString WebCallChannel::name() const
{
    const QString named = label();
    return named.isEmpty() ? QStringLiteral("Web-Aufruf") : QStringLiteral("Web-Aufruf ") + named;
}

QString WebCallChannel::deliveredLine() const
{
    return LogPhrase::webCallDeliveredLine(label());
}

bool WebCallChannel::retryAllowed(const QDateTime &now) const
{
    return m_hold.reasonAt(m_key, now).isEmpty();
}

AppError WebCallChannel::failure(const QUrl &url, const QString &reason) const
{
    // name() is the notice file's key and stays German; the message names the call in the run's
    // language.
    const QString named = label();
    const QString shown =
        named.isEmpty() ? QCoreApplication::translate("WebCallChannel", "Web-Aufruf")
                        : QCoreApplication::translate("WebCallChannel", "Web-Aufruf %1").arg(named);
    return AppError(QCoreApplication::translate("WebCallChannel", "%1 an %2: %3")
                        .arg(shown, hostOf(url), reason));
}

HttpRequest WebCallChannel::request(const QUrl &url, const PlaceholderValues &values) const
{
    HttpRequest request;
    request.url = QString::fromLatin1(url.toEncoded());
    request.userAgent = QByteArray("QuilmIP/") + BuildConfig::fileVersion;
    request.headers = headerLinesToSend(m_call.headers, values);
    request.proxy = m_proxy;
    request.limits = m_limits;
    request.body = fillPlaceholders(m_call.body, values, bodyEscape(m_call.contentType)).toUtf8();
    request.contentType = m_call.contentType.toUtf8();
    request.method = m_call.method.toLatin1();
    request.user = m_call.user;
    request.password = m_call.password;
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

HttpResponse WebCallChannel::transfer(HttpRequest request) const
{
    const std::optional<HttpResponse> response =
        runOffUiThread([request = std::move(request)](std::atomic_bool &abort) {
            return httpGet(request, abort);
        });
    if (!response)
        throw SilentAbort(); // the program is quitting
    return *response;
}

WebCallChannel::Sent WebCallChannel::send(const Notice &notice)
{
    const PlaceholderValues values{notice.address, notice.previousAddress, notice.time,
                                   notice.ipv6Address, notice.previousIpv6Address};
    const QUrl url(fillPlaceholders(m_call.url, values, PlaceholderEscape::Url),
                   QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        throw AppError(
            QCoreApplication::translate("WebCallChannel",
                                        "Die Adresse des Web-Aufrufs%1 muss mit http:// oder "
                                        "https:// und einem Hostnamen beginnen.")
                .arg(label().isEmpty()
                         ? QString()
                         : QCoreApplication::translate("WebCallChannel", " „%1“").arg(label())));
    // The fields a template leaves for the user: a call with one of them would only be refused.
    const std::pair<QString, QString> fields[] = {
        {QCoreApplication::translate("WebCallChannel", "Adresse"), m_call.url},
        {QCoreApplication::translate("WebCallChannel", "Kopfzeilen"), m_call.headers}};
    for (const auto &[field, text] : fields) {
        if (const QString marker = templateMarker(text); !marker.isEmpty())
            throw failure(url,
                          QCoreApplication::translate(
                              "WebCallChannel", "Im Feld „%1“ steht noch „%2“ aus der Vorlage; der "
                                                "Aufruf unterbleibt.")
                              .arg(field, marker));
    }
    if (const QString problem = headerLinesProblem(m_call.headers); !problem.isEmpty())
        throw failure(url, problem);
    if (!m_call.method.isEmpty() && !webCallMethods().contains(m_call.method))
        throw failure(url, QCoreApplication::translate(
                               "WebCallChannel", "Die Methode „%1“ kennt der Web-Aufruf nicht.")
                               .arg(m_call.method.left(20)));
    if (const QString named = placeholderWithoutAddress({m_call.url, m_call.body}, values);
        !named.isEmpty())
        throw failure(url, QCoreApplication::translate(
                               "WebCallChannel", "Der Wert für %1 ist keine IP-Adresse; der Aufruf "
                                                 "unterbleibt.")
                               .arg(named));

    if (m_template != WebCallTemplate::Cloudflare) {
        const HttpResponse response = transfer(request(url, values));
        if (!response.transferred)
            throw failure(url, response.error);
        return {response, url};
    }
    // Cloudflare changes a record by its id, which the lookup by name gives.
    HttpRequest lookup = request(cloudflareLookupUrl(url, m_call.body), values);
    lookup.body.clear();
    lookup.method = "GET";
    const HttpResponse found = transfer(lookup);
    if (!found.transferred)
        throw failure(url, found.error);
    const CloudflareRecord record = cloudflareRecord(found.status, found.body);
    if (record.id.isEmpty())
        throw failure(url, record.problem);
    const QUrl recordUrl = cloudflareRecordUrl(url, record.id);
    const HttpResponse response = transfer(request(recordUrl, values));
    if (!response.transferred)
        throw failure(url, response.error);
    return {response, recordUrl};
}

void WebCallChannel::deliver(const Notice &notice)
{
    if (notice.requestedByUser)
        m_hold.release(m_key);
    else if (const QString held = m_hold.reasonAt(m_key, notice.time); !held.isEmpty())
        throw failure(QUrl(m_call.url, QUrl::TolerantMode),
                      QCoreApplication::translate("WebCallChannel", "ausgesetzt. ") + held);

    const Sent sent = send(notice);
    const WebCallVerdict verdict =
        judgeAnswer(m_template, sent.response.status, sent.response.body);
    switch (verdict.kind) {
    case WebCallVerdict::Kind::Done:
        return;
    case WebCallVerdict::Kind::Failed:
        throw failure(sent.url, verdict.reason);
    case WebCallVerdict::Kind::NoRetry:
        m_hold.holdUntilReleased(m_key, verdict.reason);
        break;
    case WebCallVerdict::Kind::RetryAfterWait:
        m_hold.holdUntil(m_key, notice.time.addSecs(pauseSeconds), verdict.reason);
        break;
    }
    throw failure(sent.url, m_hold.reasonAt(m_key, notice.time));
}

WebCallTestAnswer WebCallChannel::test(const Notice &notice)
{
    const Sent sent = send(notice);
    return {sent.response.status, firstAnswerLine(sent.response.body),
            judgeAnswer(m_template, sent.response.status, sent.response.body)};
}

ChannelList webCallChannels(const Settings &settings, WebCallHold &hold)
{
    const ProxySettings proxy{settings.proxyServer, settings.proxyUser, settings.proxyPassword};
    const QList<WebCallSettings> calls = webCalls(settings);
    ChannelList channels;
    for (qsizetype position = 0; position < calls.size(); ++position)
        channels.push_back(
            std::make_unique<WebCallChannel>(calls[position], position, proxy, hold));
    return channels;
}

QList<QByteArray> webCallKeys(const Settings &settings)
{
    QList<QByteArray> keys;
    for (const WebCallSettings &call : webCalls(settings))
        keys << webCallKey(call);
    return keys;
}

QByteArray webCallKey(const WebCallSettings &call)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const auto &...field) {
        (hash.addData(keyPart(field)), ...);
    };
    std::apply(add, firstFields(call));
    // A call as older versions knew it keeps its key, and with it a hold, across the update.
    if (laterFields(call) != laterFields(WebCallSettings()))
        std::apply(add, laterFields(call));
    return hash.result();
}
