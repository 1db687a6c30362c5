#include "store/webcallsettings.h"

#include "store/settings.h"

QList<WebCallSettings> webCalls(const Settings &settings)
{
    WebCallSettings first;
    first.active = settings.webActive;
    first.name = settings.webName;
    first.templateChoice = settings.webTemplate;
    first.url = settings.webUrl;
    first.method = settings.webMethod;
    first.headers = settings.webHeaders;
    first.body = settings.webBody;
    first.contentType = settings.webContentType;
    first.user = settings.webUser;
    first.password = settings.webPassword;
    first.keyringEntry = settings.webKeyringEntry;
    return QList<WebCallSettings>{first} + settings.furtherWebCalls;
}

void setWebCalls(Settings &settings, const QList<WebCallSettings> &calls)
{
    const WebCallSettings first = calls.isEmpty() ? WebCallSettings() : calls.first();
    settings.webActive = first.active;
    settings.webName = first.name;
    settings.webTemplate = first.templateChoice;
    settings.webUrl = first.url;
    settings.webMethod = first.method;
    settings.webHeaders = first.headers;
    settings.webBody = first.body;
    settings.webContentType = first.contentType;
    settings.webUser = first.user;
    settings.webPassword = first.password;
    settings.webKeyringEntry = first.keyringEntry;
    settings.furtherWebCalls = calls.mid(1, mostWebCalls - 1);
}

QString webCallSection(qsizetype position)
{
    return QStringLiteral("WEB%1").arg(position + 1);
}
