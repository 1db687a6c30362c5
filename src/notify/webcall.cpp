#include "notify/webcall.h"

#include "monitor/lookupservices.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

const QString plainText = QStringLiteral("text/plain");
const QString json = QStringLiteral("application/json");
const QString form = QStringLiteral("application/x-www-form-urlencoded");
const QString pushMessage = QStringLiteral("Neue IP-Adresse: {IP} (vorher {ALTE_IP})");

// A push service's JSON body with the message in field.
WebCallPreset jsonMessage(const QString &url, const QString &field, const QString &headers = {},
                          const QString &method = {})
{
    return {url,    QStringLiteral("{\"%1\": \"%2\"}").arg(field, pushMessage), json, false, method,
            headers};
}

QString jsonEscaped(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString escaped(const QString &value, PlaceholderEscape escape)
{
    switch (escape) {
    case PlaceholderEscape::Url:
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    case PlaceholderEscape::Json:
        return jsonEscaped(value);
    case PlaceholderEscape::Form:
        // As HTML forms send it: a blank becomes "+", and "*" stays while "~" is encoded.
        return QString::fromLatin1(QUrl::toPercentEncoding(value, "* ", "~").replace(' ', '+'));
    case PlaceholderEscape::Plain:
        break;
    }
    return value;
}

QByteArray firstWord(const QByteArray &body)
{
    const QByteArray trimmed = body.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && !std::isspace(static_cast<unsigned char>(trimmed[end])))
        ++end;
    return trimmed.left(end);
}

// The first word of each line that has one (lines end with LF, CR LF or CR): a DynDNS2 server
// answers each host name on a line.
QList<QByteArray> firstWordOfEachLine(const QByteArray &body)
{
    QList<QByteArray> words;
    for (const QByteArray &line : QByteArray(body).replace('\r', '\n').split('\n')) {
        if (const QByteArray word = firstWord(line); !word.isEmpty())
            words.append(word);
    }
    return words;
}

struct DynDnsCode
{
    const char *word;
    WebCallVerdict::Kind kind;
    const char *reason;
};

using Kind = WebCallVerdict::Kind;

// The protocol's refusals, the gravest first. After most of them a client must not call again
// until its user has changed something; after the last two it may, but not for half an hour.
const DynDnsCode dynDnsCodes[] = {
    {"badauth", Kind::NoRetry,
     QT_TRANSLATE_NOOP("WebCall", "Benutzername oder Passwort werden nicht angenommen (badauth).")},
    {"!donator", Kind::NoRetry,
     QT_TRANSLATE_NOOP(
         "WebCall",
         "Die Funktion steht nur zahlenden Kunden des Anbieters zur Verfügung (!donator).")},
    {"notfqdn", Kind::NoRetry,
     QT_TRANSLATE_NOOP("WebCall", "Der Hostname ist kein vollständiger Domainname (notfqdn).")},
    {"nohost", Kind::NoRetry,
     QT_TRANSLATE_NOOP("WebCall", "Den Hostnamen gibt es in diesem Konto nicht (nohost).")},
    {"numhost", Kind::NoRetry,
     QT_TRANSLATE_NOOP("WebCall", "Zu viele Hostnamen in einer Anfrage (numhost).")},
    {"abuse", Kind::NoRetry,
     QT_TRANSLATE_NOOP("WebCall", "Der Hostname ist wegen Missbrauchs gesperrt (abuse).")},
    {"badagent", Kind::NoRetry,
     QT_TRANSLATE_NOOP("WebCall", "Der Anbieter lehnt dieses Programm ab (badagent).")},
    {"dnserr", Kind::RetryAfterWait,
     QT_TRANSLATE_NOOP("WebCall", "Fehler im DNS-System des Anbieters (dnserr).")},
    {"911", Kind::RetryAfterWait, QT_TRANSLATE_NOOP("WebCall", "Störung beim Anbieter (911).")},
};

// The placeholders that stand for an address. Only the new address is always there: there is no
// previous one at the first notice, and no IPv6 address unless it is watched.
const struct AddressPlaceholder
{
    const char16_t *name;
    QString PlaceholderValues::*value;
    bool mayBeEmpty;
} addressPlaceholders[] = {{u"IP", &PlaceholderValues::address, false},
                           {u"ALTE_IP", &PlaceholderValues::previous, true},
                           {u"IPV6", &PlaceholderValues::ipv6, true},
                           {u"ALTE_IPV6", &PlaceholderValues::previousIpv6, true}};

} // namespace

WebCallPreset webCallPreset(WebCallTemplate choice)
{
    switch (choice) {
    case WebCallTemplate::Custom:
        break;
    case WebCallTemplate::DynDns2:
        return {QStringLiteral("https://HOST/nic/update?hostname=DEINE-DOMAIN&myip={IP}"),
                {},
                plainText,
                true};
    case WebCallTemplate::DuckDns:
        return {
            QStringLiteral("https://www.duckdns.org/update?domains=DEINE-DOMAIN&token=DEIN-TOKEN"
                           "&ip={IP}"),
            {},
            plainText,
            false};
    case WebCallTemplate::Dynv6:
        return {QStringLiteral("https://dynv6.com/api/update?hostname=DEINE-DOMAIN&token=DEIN-TOKEN"
                               "&ipv4={IP}"),
                {},
                plainText,
                false};
    case WebCallTemplate::Ntfy:
        return {QStringLiteral("https://ntfy.sh/DEIN-THEMA"), pushMessage, plainText, false};
    case WebCallTemplate::Cloudflare:
        // The address looks the record up; the call then updates the record of that id.
        return {QStringLiteral("https://api.cloudflare.com/client/v4/zones/DEINE-ZONEN-ID/"
                               "dns_records?name=DEIN-NAME"),
                QStringLiteral("{\"content\": \"{IP}\"}"),
                json,
                false,
                QStringLiteral("PATCH"),
                QStringLiteral("Authorization: Bearer DEIN-API-TOKEN")};
    case WebCallTemplate::Gotify:
        return {QStringLiteral("https://DEIN-GOTIFY-SERVER/message"),
                QStringLiteral("{\"title\": \"QuilmIP\", \"message\": \"%1\", "
                               "\"priority\": 5}")
                    .arg(pushMessage),
                json,
                false,
                QStringLiteral("POST"),
                QStringLiteral("X-Gotify-Key: DEIN-APP-TOKEN")};
    case WebCallTemplate::Telegram:
        return {
            QStringLiteral("https://api.telegram.org/botDEIN-BOT-TOKEN/sendMessage"),
            QStringLiteral("{\"chat_id\": \"DEINE-CHAT-ID\", \"text\": \"%1\"}").arg(pushMessage),
            json, false};
    case WebCallTemplate::Discord:
        return jsonMessage(
            QStringLiteral("https://discord.com/api/webhooks/DEINE-WEBHOOK-ID/DEIN-WEBHOOK-TOKEN"),
            QStringLiteral("content"));
    case WebCallTemplate::Slack:
        return jsonMessage(QStringLiteral("https://hooks.slack.com/services/DEIN-WEBHOOK-PFAD"),
                           QStringLiteral("text"));
    case WebCallTemplate::Matrix:
        // The time makes each message's transaction id its own.
        return {QStringLiteral("https://DEIN-MATRIX-SERVER/_matrix/client/v3/rooms/DEINE-RAUM-ID/"
                               "send/m.room.message/{ZEIT}"),
                QStringLiteral("{\"msgtype\": \"m.text\", \"body\": \"%1\"}").arg(pushMessage),
                json,
                false,
                QStringLiteral("PUT"),
                QStringLiteral("Authorization: Bearer DEIN-ZUGANGSTOKEN")};
    case WebCallTemplate::JsonWebhook:
        return {QStringLiteral("https://DEIN-SERVER/DEIN-PFAD"),
                QStringLiteral("{\"ip\": \"{IP}\", \"vorher\": \"{ALTE_IP}\", \"ipv6\": "
                               "\"{IPV6}\", \"zeit\": \"{ZEIT}\"}"),
                json, false};
    }
    return {};
}

QStringList webCallContentTypes()
{
    return {json, form, plainText};
}

QStringList webCallMethods()
{
    return {QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
            QStringLiteral("PATCH"), QStringLiteral("DELETE")};
}

QString headerLinesProblem(const QString &lines)
{
    // The transfer sets these itself; a second one would make the request ambiguous.
    static const QStringList reserved{QStringLiteral("Host"), QStringLiteral("Content-Length"),
                                      QStringLiteral("Transfer-Encoding")};
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    const QStringList split = lines.split(u'\n');
    for (qsizetype i = 0; i < split.size(); ++i) {
        const QString line = split[i].endsWith(u'\r') ? split[i].chopped(1) : split[i];
        if (line.trimmed().isEmpty())
            continue;
        const int number = int(i + 1);
        if (std::any_of(line.begin(), line.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control && c != u'\t'; }))
            return QCoreApplication::translate("WebCall",
                                               "Die Kopfzeile %1 enthält ein Steuerzeichen.")
                .arg(number);
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return QCoreApplication::translate(
                       "WebCall", "Die Kopfzeile %1 hat keinen Doppelpunkt; erwartet wird "
                                  "„Name: Wert“.")
                .arg(number);
        const QString name = line.left(colon).trimmed();
        if (!token.match(name).hasMatch())
            return QCoreApplication::translate("WebCall",
                                               "Die Kopfzeile %1 hat keinen gültigen Namen vor dem "
                                               "Doppelpunkt.")
                .arg(number);
        for (const QString &own : reserved) {
            if (name.compare(own, Qt::CaseInsensitive) == 0)
                return QCoreApplication::translate(
                           "WebCall", "Die Kopfzeile „%1“ setzt das Programm selbst; bitte "
                                      "entfernen Sie Zeile %2.")
                    .arg(own)
                    .arg(number);
        }
    }
    return {};
}

QString templateMarker(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("DEINE?-[A-Z0-9-]*[A-Z0-9]"));
    return marker.match(text).captured();
}

QString firstAnswerLine(const QByteArray &body)
{
    constexpr qsizetype longest = 200;
    const QString text = QString::fromUtf8(body).trimmed();
    QString line = text.left(text.indexOf(u'\n') < 0 ? text.size() : text.indexOf(u'\n'));
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return line.size() > longest ? line.left(longest) + u'…' : line.trimmed();
}

PlaceholderEscape bodyEscape(const QString &contentType)
{
    if (contentType == json)
        return PlaceholderEscape::Json;
    if (contentType == form)
        return PlaceholderEscape::Form;
    return PlaceholderEscape::Plain;
}

QString fillPlaceholders(const QString &text, const PlaceholderValues &values,
                         PlaceholderEscape escape)
{
    const QString time = isoTimeWithOffset(values.time);
    // The value of the placeholder name, or none for an unknown name.
    const auto valueOf = [&](QStringView name) -> const QString * {
        if (name == u"ZEIT")
            return &time;
        const auto known =
            std::find_if(std::begin(addressPlaceholders), std::end(addressPlaceholders),
                         [name](const auto &p) { return name == p.name; });
        return known == std::end(addressPlaceholders) ? nullptr : &(values.*(known->value));
    };

    QString out;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'{', at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'}', open + 1);
        if (close < 0) {
            out += QStringView(text).mid(at);
            break;
        }
        out += QStringView(text).mid(at, open - at);
        const QString *value = valueOf(QStringView(text).mid(open + 1, close - open - 1));
        if (!value) {
            // Only the brace is taken: "{{IP}" still holds a placeholder after it.
            out += u'{';
            at = open + 1;
        } else {
            out += escaped(*value, escape);
            at = close + 1;
        }
    }
    return out;
}

QList<QByteArray> headerLinesToSend(const QString &lines, const PlaceholderValues &values)
{
    QList<QByteArray> sent;
    for (const QString &line : lines.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            sent << fillPlaceholders(line.trimmed(), values, PlaceholderEscape::Plain).toUtf8();
    }
    return sent;
}

QString placeholderWithoutAddress(const QStringList &texts, const PlaceholderValues &values)
{
    for (const AddressPlaceholder &placeholder : addressPlaceholders) {
        const QString &value = values.*(placeholder.value);
        const bool address =
            value.isEmpty() ? placeholder.mayBeEmpty : canonicalAddress(value) == value;
        const QString named = u'{' + QString::fromUtf16(placeholder.name) + u'}';
        if (!address && std::any_of(texts.begin(), texts.end(),
                                    [&named](const QString &text) { return text.contains(named); }))
            return named;
    }
    return {};
}

QString isoTimeWithOffset(const QDateTime &time)
{
    const int offsetMinutes = time.offsetFromUtc() / 60;
    const int minutes = std::abs(offsetMinutes);
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           (offsetMinutes < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// Cloudflare's reply names its failure in errors[0].message, a fixed text of its API.
QString cloudflareError(const QJsonObject &answer)
{
    const QString message = answer.value(QStringLiteral("errors"))
                                .toArray()
                                .first()
                                .toObject()
                                .value(QStringLiteral("message"))
                                .toString();
    return message.isEmpty() ? QString()
                             : QCoreApplication::translate("WebCall", "Cloudflare meldet: %1")
                                   .arg(firstAnswerLine(message.toUtf8()));
}

} // namespace

CloudflareRecord cloudflareRecord(long status, const QByteArray &body)
{
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    if (answer.value(QStringLiteral("success")).toBool()) {
        const QJsonArray records = answer.value(QStringLiteral("result")).toArray();
        if (records.isEmpty())
            return {{},
                    QCoreApplication::translate(
                        "WebCall", "Einen DNS-Eintrag dieses Namens und Typs gibt es in der "
                                   "Zone nicht; der Aufruf legt keinen an.")};
        if (records.size() > 1)
            return {{},
                    QCoreApplication::translate(
                        "WebCall", "Es gibt %1 DNS-Einträge dieses Namens und Typs; welcher "
                                   "gemeint ist, bleibt offen.")
                        .arg(records.size())};
        static const QRegularExpression plainId(QStringLiteral("^[0-9A-Za-z]+$"));
        const QString id = records.first().toObject().value(QStringLiteral("id")).toString();
        if (plainId.match(id).hasMatch())
            return {id, {}};
    }
    if (const QString error = cloudflareError(answer); !error.isEmpty())
        return {{}, error};
    if (status < 200 || status >= 300)
        return {
            {},
            QCoreApplication::translate("WebCall", "Der Server antwortet mit dem HTTP-Status %1.")
                .arg(status)};
    return {{}, QCoreApplication::translate("WebCall", "Unerwartete Antwort von Cloudflare.")};
}

WebCallVerdict judgeAnswer(WebCallTemplate choice, long status, const QByteArray &body)
{
    const bool success = status >= 200 && status < 300;
    if (choice == WebCallTemplate::Cloudflare) {
        const QJsonObject answer = QJsonDocument::fromJson(body).object();
        if (answer.value(QStringLiteral("success")).toBool() && success)
            return {};
        if (const QString error = cloudflareError(answer); !error.isEmpty())
            return {Kind::Failed, error};
        if (success)
            return {Kind::Failed,
                    QCoreApplication::translate("WebCall", "Unerwartete Antwort von Cloudflare.")};
    }
    if (choice == WebCallTemplate::DynDns2) {
        // One refused host name is enough: the gravest refusal on any line counts, whatever the
        // status (some providers send badauth with a 401).
        const QList<QByteArray> words = firstWordOfEachLine(body);
        for (const DynDnsCode &code : dynDnsCodes) {
            if (words.contains(code.word))
                return {code.kind, QCoreApplication::translate("WebCall", code.reason)};
        }
        const auto done = [](const QByteArray &word) {
            return word == "good" || word == "nochg";
        };
        if (success && (words.isEmpty() || !std::all_of(words.begin(), words.end(), done)))
            return {Kind::Failed, QCoreApplication::translate(
                                      "WebCall", "Unerwartete Antwort des Servers (weder „good“ "
                                                 "noch „nochg“).")};
    }
    if (!success)
        return {Kind::Failed, QCoreApplication::translate(
                                  "WebCall", "Der Server antwortet mit dem HTTP-Status %1.")
                                  .arg(status)};
    if (choice == WebCallTemplate::DuckDns && firstWord(body) == "KO")
        return {Kind::Failed,
                QCoreApplication::translate(
                    "WebCall", "DuckDNS antwortet mit KO: Domain oder Token stimmen nicht.")};
    return {};
}
