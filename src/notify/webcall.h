#pragma once

#include "store/webcallsettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The web call's texts: templates, placeholders, and what an answer means.

// The entries of "Vorlage", in the order of WEB/Template.
enum class WebCallTemplate
{
    Custom,
    DynDns2,
    DuckDns,
    Dynv6,
    Ntfy,
    Cloudflare,
    Gotify,
    Telegram,
    Discord,
    Slack,
    Matrix,
    JsonWebhook
};
static_assert(int(WebCallTemplate::JsonWebhook) + 1 == webCallTemplateCount);

// What choosing a template puts into the fields. Custom leaves them as they are.
struct WebCallPreset
{
    QString url;
    QString body;
    QString contentType;
    bool basicAuthentication = false; // otherwise user and password are emptied
    QString method = {};              // empty: by the body
    QString headers = {};             // "Name: Wert" lines
};
WebCallPreset webCallPreset(WebCallTemplate choice);

// The entries of "Inhaltstyp"; the last one is the default.
QStringList webCallContentTypes();
// The methods a call may name; an empty one goes by the body (GET without, POST with one).
QStringList webCallMethods();

// Why the header lines cannot be sent, German; empty when they can. A line is named by its number
// only, as its value may be a token. Blank lines are left out.
QString headerLinesProblem(const QString &lines);

// The first marker a template left for the user to replace (DEIN-TOKEN, DEINE-DOMAIN, ...) in
// text; empty when there is none.
QString templateMarker(const QString &text);

// How a placeholder's value is written where it stands.
enum class PlaceholderEscape
{
    Url,  // percent-encoded
    Json, // JSON-escaped, for use inside a string
    Form, // form-encoded
    Plain // as it is
};
// The escape of the body for its content type; an unknown one takes the text as it is.
PlaceholderEscape bodyEscape(const QString &contentType);

struct PlaceholderValues
{
    QString address;           // {IP}
    QString previous;          // {ALTE_IP}
    QDateTime time;            // {ZEIT}
    QString ipv6 = {};         // {IPV6}, empty unless the IPv6 address is watched
    QString previousIpv6 = {}; // {ALTE_IPV6}
};

// {IP}, {ALTE_IP}, {ZEIT}, {IPV6} and {ALTE_IPV6} replaced by their escaped values in one pass, so
// that a value is never read as a placeholder itself; any other {...} stays as it stands.
QString fillPlaceholders(const QString &text, const PlaceholderValues &values,
                         PlaceholderEscape escape);
// The header lines as sent, placeholders filled as they stand, blank lines left out.
QList<QByteArray> headerLinesToSend(const QString &lines, const PlaceholderValues &values);

// The first of {IP}, {ALTE_IP}, {IPV6} and {ALTE_IPV6} that one of the texts names and whose value
// is not an address in the canonical form the lookup gives it (canonicalAddress), with its braces;
// empty when there is none. The lookup page's text comes over plain HTTP: whoever is on the path
// must not choose what a DNS provider points a name at. Only {IP} must not be empty.
QString placeholderWithoutAddress(const QStringList &texts, const PlaceholderValues &values);

// ISO 8601 with the offset from UTC, e.g. 2013-08-13T14:05:09+02:00 (+00:00 for UTC).
QString isoTimeWithOffset(const QDateTime &time);

// What the answer to a call means.
struct WebCallVerdict
{
    enum class Kind
    {
        Done,
        Failed,        // the next check may try again
        NoRetry,       // no automatic call until the user acts
        RetryAfterWait // no automatic call for a while
    };
    Kind kind = Kind::Done;
    QString reason; // German; never the server's own text, which may repeat a token
};
WebCallVerdict judgeAnswer(WebCallTemplate choice, long status, const QByteArray &body);

// Cloudflare's first step: the answer to the lookup of the record by its type and name. The id of
// the only record of that name, or why there is none to update (German).
struct CloudflareRecord
{
    QString id;
    QString problem;
};
CloudflareRecord cloudflareRecord(long status, const QByteArray &body);

// The first line of an answer, for the user's test: at most a short line of printable text.
QString firstAnswerLine(const QByteArray &body);
