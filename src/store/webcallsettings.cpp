#include "store/webcallsettings.h"

#include "core/apperror.h"
#include "store/inifile.h"
#include "store/scrambler.h"
#include "store/settings.h"

#include <limits>

namespace {

enum class Form
{
    Plain,
    Lines,
    Password
};

const struct TextKey
{
    const char *name;
    QString WebCallSettings::*member;
    Form form;
} textKeys[] = {
    {"Name", &WebCallSettings::name, Form::Plain},
    {"URL", &WebCallSettings::url, Form::Plain},
    {"Method", &WebCallSettings::method, Form::Plain},
    {"Headers", &WebCallSettings::headers, Form::Lines},
    {"Body", &WebCallSettings::body, Form::Lines},
    {"ContentType", &WebCallSettings::contentType, Form::Plain},
    {"User", &WebCallSettings::user, Form::Plain},
    {"Password", &WebCallSettings::password, Form::Password},
};

constexpr qsizetype uncut = std::numeric_limits<qsizetype>::max();

QString stored(const QString &text, Form form)
{
    switch (form) {
    case Form::Lines:
        return linesAsStored(text);
    case Form::Password:
        return myCoder(text, CoderKey, false);
    case Form::Plain:
        break;
    }
    return text;
}

QString fromStored(const QString &text, Form form)
{
    switch (form) {
    case Form::Lines:
        return linesFromStored(text);
    case Form::Password:
        return myCoder(text, CoderKey, true);
    case Form::Plain:
        break;
    }
    return text;
}

} // namespace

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

QList<WebCallSettings> readFurtherWebCalls(const IniDocument &ini)
{
    QList<WebCallSettings> calls;
    for (qsizetype position = 1; position < mostWebCalls; ++position) {
        const QString section = webCallSection(position);
        if (!ini.hasSection(section))
            break;
        WebCallSettings call;
        call.active = ini.ReadBool(section, QStringLiteral("active"), call.active);
        const qint32 choice = ini.ReadInteger(section, QStringLiteral("Template"), 0);
        call.templateChoice = choice >= 0 && choice < webCallTemplateCount ? choice : 0;
        for (const TextKey &key : textKeys) {
            QString &value = call.*(key.member);
            value = fromStored(ini.ReadString(section, QString::fromLatin1(key.name),
                                              stored(value, key.form), uncut),
                               key.form);
        }
        calls << call;
    }
    return calls;
}

QStringList writeFurtherWebCalls(IniDocument &ini, const QList<WebCallSettings> &calls)
{
    QStringList refused;
    for (qsizetype at = 0; at < mostWebCalls - 1; ++at) {
        const QString section = webCallSection(at + 1);
        if (at >= calls.size()) {
            ini.EraseSection(section);
            continue;
        }
        const WebCallSettings &call = calls[at];
        ini.WriteBool(section, QStringLiteral("active"), call.active);
        ini.WriteInteger(section, QStringLiteral("Template"), call.templateChoice);
        for (const TextKey &key : textKeys) {
            try {
                ini.WriteString(section, QString::fromLatin1(key.name),
                                IniFile::quotedWhereNeeded(stored(call.*(key.member), key.form)));
            } catch (const AppError &error) {
                refused << error.message();
            }
        }
    }
    return refused;
}
