#include "service/settingscommands.h"

#include "core/apperror.h"
#include "service/passwordinput.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
struct PasswordKey
{
    const char *channel;
    const char *key;
};
const PasswordKey passwordKeys[] = {
    {"FTP", "FTP/Password"},
    {"EMAIL", "EMAIL/Password"},
    {"WEB", "WEB/Password"},
    {"PROXY", "PS/PPP"},
};

void print(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
}

int refuse(const QString &message)
{
    std::fprintf(stderr, "quilmipd: %s\n", message.toUtf8().constData());
    return commandRefused;
}

int write(IniFile &ini, const QList<std::pair<QString, QString>> &namesAndTexts)
{
    try {
        setSettingTexts(ini, namesAndTexts);
    } catch (const AppError &error) {
        return refuse(error.message());
    }
    return 0;
}
} // namespace

int setSettings(IniFile &ini, const QStringList &assignments)
{
    QList<std::pair<QString, QString>> namesAndTexts;
    for (const QString &assignment : assignments) {
        const qsizetype equals = assignment.indexOf(u'=');
        if (equals < 0)
            return refuse(
                QCoreApplication::translate("SettingsCommands",
                                            "--set erwartet ABSCHNITT/Schlüssel=Wert, zum Beispiel "
                                            "Einstellungen/Interval=5, nicht „%1“.")
                    .arg(assignment));
        const QString name = settingKey(assignment.first(equals));
        if (name.isEmpty())
            return refuse(
                QCoreApplication::translate("SettingsCommands",
                                            "Eine Einstellung „%1“ gibt es nicht. Es gibt: %2.")
                    .arg(assignment.first(equals), settingKeys().join(u' ')));
        if (isPasswordKey(name))
            return refuse(
                QCoreApplication::translate("SettingsCommands",
                                            "%1 ist ein Passwort: quilmipd --password liest es, "
                                            "damit es in keiner Befehlszeile steht.")
                    .arg(name));
        namesAndTexts.append({name, assignment.sliced(equals + 1)});
    }
    const int status = write(ini, namesAndTexts);
    if (status == 0) {
        for (const auto &[name, text] : namesAndTexts)
            print(QCoreApplication::translate("SettingsCommands", "Gespeichert: %1=%2")
                      .arg(name, text));
    }
    return status;
}

int setPassword(IniFile &ini, const QString &channel)
{
    const PasswordKey *found = nullptr;
    for (const PasswordKey &key : passwordKeys) {
        if (channel.compare(QLatin1String(key.channel), Qt::CaseInsensitive) == 0)
            found = &key;
    }
    if (!found)
        return refuse(
            QCoreApplication::translate(
                "SettingsCommands", "--password erwartet FTP, EMAIL, WEB oder PROXY, nicht „%1“.")
                .arg(channel));
    const QString channelName = QLatin1String(found->channel);
    const std::optional<QString> password = readPassword(
        QCoreApplication::translate("SettingsCommands", "Passwort für %1: ").arg(channelName));
    if (!password || password->isEmpty())
        return refuse(QCoreApplication::translate("SettingsCommands",
                                                  "Kein Passwort gelesen; nichts geändert."));
    const int status = write(ini, {{QLatin1String(found->key), *password}});
    if (status == 0)
        print(QCoreApplication::translate("SettingsCommands", "Passwort für %1 gespeichert (%2).")
                  .arg(channelName, QLatin1String(found->key)));
    return status;
}

int showSettings(const IniFile &ini)
{
    for (const QString &line : settingTexts(loadSettings(ini)))
        print(line);
    return 0;
}
