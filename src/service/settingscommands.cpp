/*
 * Runs the settings commands on the settings file. setSettings checks every assignment before
 * writing any of them, then writes them all in one call. setPassword turns a channel name into its
 * password key, checks that the key exists, reads the password, and stores it either in the
 * desktop keyring or in the file, depending on the file's keyring setting. showSettings prints
 * each line of settingTexts. Each refusal goes to standard error through refuse, and each result
 * goes to standard output, but only after the write succeeded.
 */
#include "service/settingscommands.h"

#include "core/apperror.h"
#include "service/passwordinput.h"
#include "store/keyring.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
struct PasswordKey
{
    const char *channel;
    const char *key;
};
// Channel names as typed after --password, matched without regard to case, each with the key that
// holds its password in the settings file.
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

// Every refusal ends the command with commandRefused, so the caller can pass the returned value
// straight on as the exit status.
int refuse(const QString &message)
{
    std::fprintf(stderr, "quilmipd: %s\n", message.toUtf8().constData());
    return commandRefused;
}

// All pairs go to setSettingTexts in one call; an AppError from it becomes a refusal carrying its
// message, and success returns 0.
int write(IniFile &ini, const QList<std::pair<QString, QString>> &namesAndTexts)
{
    try {
        setSettingTexts(ini, namesAndTexts);
    } catch (const AppError &error) {
        return refuse(error.message());
    }
    return 0;
}
// The passwords live in the desktop's keyring: the new one goes there, and the file's key is
// emptied, as a password left in the file would be used before the keyring's.
int storeInKeyring(IniFile &ini, const QString &key, const QString &channelName,
                   const QString &password)
{
    QString problem;
    if (!Keyring().write(key, password, &problem))
        return refuse(problem +
                      QCoreApplication::translate("SettingsCommands", " Nichts geändert."));
    // The file's key is set to an empty text only after the keyring has accepted the password.
    const int status = write(ini, {{key, QString()}});
    if (status == 0)
        print(QCoreApplication::translate(
                  "SettingsCommands",
                  "Passwort für %1 im Schlüsselbund des Desktops gespeichert (%2).")
                  .arg(channelName, key));
    return status;
}
} // namespace

int setSettings(IniFile &ini, const QStringList &assignments)
{
    QList<std::pair<QString, QString>> namesAndTexts;
    for (const QString &assignment : assignments) {
        // Only the first '=' splits the text, so a value may itself hold '='. For example,
        // "SECTION/Key=a=b" gives the name "SECTION/Key" and the value "a=b".
        const qsizetype equals = assignment.indexOf(u'=');
        if (equals < 0)
            return refuse(
                QCoreApplication::translate("SettingsCommands",
                                            "--set erwartet ABSCHNITT/Schlüssel=Wert, zum Beispiel "
                                            "Einstellungen/Interval=5, nicht „%1“.")
                    .arg(assignment));
        // settingKey gives an empty text for a name the key table does not know.
        const QString name = settingKey(assignment.first(equals));
        if (name.isEmpty())
            return refuse(
                QCoreApplication::translate("SettingsCommands",
                                            "Eine Einstellung „%1“ gibt es nicht. Es gibt: %2.")
                    .arg(
                        assignment.first(equals),
                        settingKeys(loadSettings(ini).settings.furtherWebCalls.size()).join(u' ')));
        if (isPasswordKey(name))
            return refuse(
                QCoreApplication::translate("SettingsCommands",
                                            "%1 ist ein Passwort: quilmipd --password liest es, "
                                            "damit es in keiner Befehlszeile steht.")
                    .arg(name));
        // A value may be empty: "SECTION/Key=" stores an empty text.
        namesAndTexts.append({name, assignment.sliced(equals + 1)});
    }
    const int status = write(ini, namesAndTexts);
    // A refused write prints nothing, so nothing on standard output claims a change that did not
    // happen.
    if (status == 0) {
        for (const auto &[name, text] : namesAndTexts)
            print(QCoreApplication::translate("SettingsCommands", "Gespeichert: %1=%2")
                      .arg(name, text));
    }
    return status;
}

int setPassword(IniFile &ini, const QString &channel)
{
    QString channelName, key;
    // No break is needed: the channel names differ, so at most one entry matches. A typed "ftp" is
    // stored under the name "FTP".
    for (const PasswordKey &known : passwordKeys) {
        if (channel.compare(QLatin1String(known.channel), Qt::CaseInsensitive) == 0) {
            channelName = QLatin1String(known.channel);
            key = QLatin1String(known.key);
        }
    }
    // A further web call by its section: WEB2 to WEB16.
    const QString furtherKey = settingKey(channel + QStringLiteral("/Password"));
    // Only looked at when no fixed channel matched. The channel name is the section part before
    // the '/' of the key settingKey returned.
    if (key.isEmpty() && !furtherKey.isEmpty()) {
        channelName = furtherKey.section(u'/', 0, 0);
        key = furtherKey;
    }
    if (key.isEmpty())
        return refuse(QCoreApplication::translate(
                          "SettingsCommands", "--password erwartet FTP, EMAIL, WEB, WEB2 bis WEB16 "
                                              "oder PROXY, nicht „%1“.")
                          .arg(channel));
    const StoredSettings stored = loadSettings(ini);
    // Asked before the password is typed: a call the file does not hold takes none.
    if (!settingKeys(stored.settings.furtherWebCalls.size()).contains(key))
        return refuse(missingWebCall(channelName, stored.settings.furtherWebCalls.size()));
    const std::optional<QString> password = readPassword(
        QCoreApplication::translate("SettingsCommands", "Passwort für %1: ").arg(channelName));
    // A cancelled read and an empty password are both refused, and the file stays unchanged.
    if (!password || password->isEmpty())
        return refuse(QCoreApplication::translate("SettingsCommands",
                                                  "Kein Passwort gelesen; nichts geändert."));
    // The keyring setting is taken from the file just loaded.
    if (stored.settings.keyring)
        return storeInKeyring(ini, key, channelName, *password);
    const int status = write(ini, {{key, *password}});
    if (status == 0)
        print(QCoreApplication::translate("SettingsCommands", "Passwort für %1 gespeichert (%2).")
                  .arg(channelName, key));
    return status;
}

int showSettings(const IniFile &ini)
{
    for (const QString &line : settingTexts(loadSettings(ini)))
        print(line);
    return 0;
}
