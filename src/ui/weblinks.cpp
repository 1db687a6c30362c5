#include "ui/weblinks.h"

#include "core/buildconfig.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>
#include <cstdio>

namespace {
QString address(const char *host, const QString &pathAndQuery = {})
{
    return QStringLiteral("http://") + QLatin1String(host) + pathAndQuery;
}

// Everything but the unreserved characters of RFC 3986, as UTF-8 bytes.
QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

QString webSiteAddress()
{
    return address(BuildConfig::webHost);
}

QString helpPageAddress()
{
    return address(BuildConfig::webHost, QStringLiteral("/Produkte/spezialloesungen/QuilmIP.html"));
}

QString forumAddress()
{
    return address(BuildConfig::forumHost, QStringLiteral("/forum.asp?FORUM_ID=13"));
}

QString portalAddress(const QString &email, const QString &password)
{
    QString portal =
        address(BuildConfig::portalHost, QStringLiteral("/QuilmKundenbereich/Default.aspx"));
    if (!email.isEmpty())
        portal += QStringLiteral("?aemail=") + queryValue(email) + QStringLiteral("&apw=") +
                  queryValue(password);
    return portal;
}

void openWebAddress(const QString &address)
{
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {address}))
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(QCoreApplication::translate(
                                        "WebLinks", "QuilmIP: kein Programm zum Öffnen von "
                                                    "Webseiten gefunden (%1)")
                                        .arg(address)));
}
