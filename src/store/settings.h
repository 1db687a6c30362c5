#pragma once

#include "core/uilanguage.h"
#include "store/inifile.h"
#include "store/webcallsettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// The scrambler key of the stored passwords (e-mail, FTP, web call).
inline constexpr qint32 CoderKey = 603914;

// DataPath: the per-user data folder with a trailing slash, $XDG_DATA_HOME (when absolute) or
// the home folder's .local/share, then "QuilmIP/"; the home folder is $HOME, or without it the
// user database's. Created when missing; when it cannot be made, problem says why (German), for
// the user to see. appPath when the system names no home folder.
QString prepareDataPath(const QString &appPath, QString &problem);

// The folder of the files that live beside the program (QuilmIP.txt, IP.txt, quilmip.mdb and an
// older QuilmIP.ini), with a trailing slash: appPath where the user may write there, else dataPath,
// as Windows redirects a legacy program's writes out of a system-wide install. The program folder
// of an installation (isPackageProgramFolder) gives dataPath for every user, root included.
QString userFilesPath(const QString &appPath, const QString &dataPath);

// The path of SettingsIni: dataPath + "QuilmIP.INI".
QString settingsIniPath(const QString &dataPath);

// Einstellungen/Sprache of the data folder's settings file (Automatic when missing or out of
// range), read before anything is shown and without creating the folder.
LanguageChoice storedLanguageChoice(const QString &appPath);

// A choice whose stored value is none that this version knows (a connection's security): the
// channel refuses to run, the page shows nothing chosen, and a save keeps the stored value.
inline constexpr qint32 UnknownChoice = -1;

// What the user chooses, as the settings page's fields hold them; the defaults are those of a
// missing file. Each member names its key (section/key) and its field.
struct Settings
{
    bool minimieren = false;    // Einstellungen/minimieren: CheckBox1
    bool informOnStart = false; // Einstellungen/InformOnStart: CheckBox2
    qint32 interval = 3;        // Einstellungen/Interval: minutes between checks, 1..59
    // Einstellungen/Lookup: edtLookupServices, one address a line; in the file on one line,
    // separated by blanks. Missing: the build's list; present and empty: none.
    QString lookupServices;
    bool hinweis = true; // Einstellungen/Hinweis: chkHinweis, a desktop notice on a new address
    bool ipv6 = false;   // Einstellungen/IPv6: chkIPv6, the IPv6 address is watched as well
    // Einstellungen/LookupV6: edtLookupServicesV6, as Lookup; missing: the build's IPv6 list.
    QString lookupServicesV6;
    // Einstellungen/Keyring: chkKeyring, the passwords live in the desktop's keyring and the
    // file's password keys stay empty (store/keyring.h moves them).
    bool keyring = false;
    // Einstellungen/Sprache: cbSprache, LanguageChoice 0..2 (core/uilanguage.h); read once at the
    // start, so a change takes effect at the next.
    qint32 language = 0;

    bool emailActive = false; // EMAIL/active: CheckBox3
    QString emailName;        // EMAIL/Name: edtemailName; loaded, never saved
    QString emailAdresse;     // EMAIL/Adresse: edtEmailAdresse
    QString emailServer;      // EMAIL/Server: edtEmailServer
    QString emailUser;        // EMAIL/User: edtEmailUser
    QString emailPassword;    // EMAIL/Password: edtEmailPassword, plain here, scrambled in the file
    bool emailAuthent = true; // EMAIL/Authent: CheckBox5
    QString emailRec;         // EMAIL/Rec: edtemailrec, its whole text, line breaks included
    qint32 emailPort = 25;    // EMAIL/Port: edtEmailPort, 1..65535
    qint32 emailSecurity = 0; // EMAIL/Security: cbEmailSecurity, MailSecurity 0..2 or UnknownChoice

    bool ftpActive = false; // FTP/active: CheckBox4
    QString ftpHost;        // FTP/Host: edtftphost; default the maker's web host
    QString ftpUser = QStringLiteral("BENUTZER"); // FTP/User: edtftpuser
    QString ftpPassword; // FTP/Password: edtftppassword; default "KENNCODE" unscrambled
    QString ftpTarget = QStringLiteral("/IP/IP.txt"); // FTP/Target: edtftptarget
    qint32 ftpPort = 21;                              // FTP/Port: edtftpport, 1..65535
    qint32 ftpSecurity = 0; // FTP/Security: cbftpsecurity, FtpSecurity 0..1 or UnknownChoice

    QString proxyServer;   // PS/Server: edtProxyserver
    QString proxyUser;     // PS/User: edtProxyUser
    QString proxyPassword; // PS/PPP: edtProxyPassword, stored in plain text

    bool webActive = false; // WEB/active: chkWebAktiv
    QString webName;        // WEB/Name: edtWebName, written once chosen
    qint32 webTemplate = 0; // WEB/Template: cbWebVorlage, WebCallTemplate
    QString webUrl;         // WEB/URL: edtWebAdresse
    QString webMethod;      // WEB/Method: cbWebMethode, empty by the body; written once chosen
    QString webHeaders;     // WEB/Headers: edtWebKopfzeilen, as Body; written once chosen
    QString webBody;        // WEB/Body: edtWebInhalt, its whole text, line breaks included
    QString webContentType = QStringLiteral("text/plain"); // WEB/ContentType: cbWebInhaltstyp
    QString webUser;                                       // WEB/User: edtWebBenutzer
    QString webPassword;     // WEB/Password: edtWebPasswort, plain here, scrambled in the file
    QString webKeyringEntry; // not in the file: as WebCallSettings::keyringEntry
    // [WEB2]..[WEB16]: the web calls after the first (webCalls), each section only while it exists.
    QList<WebCallSettings> furtherWebCalls;

    Settings();
    bool operator==(const Settings &) const = default;
};

// What the program keeps in the settings file by itself, apart from the user's choices: the
// window writes the colour when a swatch is clicked, the close the addresses and the date.
struct RunState
{
    qint32 prefColor = 8388608; // QuilmIP/PrefColor: accent colour for setcolors, red lowest
    // Einstellungen/OldIP: the address last notified, which a check compares with; the caption
    // of lblvorherigeIP.
    QString oldIP;
    // Einstellungen/OldIPv6, as OldIP for the IPv6 address.
    QString oldIPv6;
    // IP/aktuelleIP and IP/aktuelleIPv6: the address current at close, saved only; empty when
    // none is known, which saves OldIP's (OldIPv6's) there.
    QString currentIP;
    QString currentIPv6;
    QString letzteAenderung; // IP/letzteAenderung: caption of lblseit

    bool operator==(const RunState &) const = default;
};

// What the settings file holds.
struct StoredSettings
{
    Settings settings;
    RunState runState;

    bool operator==(const StoredSettings &) const = default;
};

// A text with line breaks as the file keeps it (\n, \r and \\), and back.
QString linesAsStored(const QString &text);
QString linesFromStored(const QString &stored);

// The entries of the further lookup services' field: its words, whatever separates them.
QStringList lookupServiceList(const QString &fieldText);

// PrefColor and every key from Einstellungen/minimieren to WEB/Password, the passwords
// unscrambled. A number outside its key's range reads as the key's default.
StoredSettings loadSettings(const IniFile &ini);

// The colour write of setcolors. Throws AppError.
void savePrefColor(IniFile &ini, qint32 colour);

// Writes the keys in table order (all but PrefColor and EMAIL/Name; Einstellungen/Lookup and
// LookupV6 only when the file has them or the list differs from the build's), the passwords
// scrambled with CoderKey, with one read and one write of the file. Throws AppError when the file
// cannot be written, and after the write when a value could not be held (CR, LF, NUL): that key
// keeps what the file had, every other key is written.
void saveSettings(IniFile &ini, const StoredSettings &stored);

// Writes only the keys the program keeps by itself, as saveSettings writes them: Einstellungen/
// OldIP and OldIPv6, IP/aktuelleIP, aktuelleIPv6 and letzteAenderung. Every other line of the
// file stays as it is, a hand edit made while the program ran included. Throws as saveSettings.
void saveRunState(IniFile &ini, const RunState &runState);

// The keys a user sets, spelt as the table spells them ("Einstellungen/Interval"), in table
// order: every key the program reads but EMAIL/Name, which comes from the user database; then
// [WEB]'s keys again for each of that many further web calls ("WEB2/URL").
QStringList settingKeys(qsizetype furtherWebCalls = 0);
// The refusal of a key of a further web call (section WEB5) that the file does not hold.
QString missingWebCall(const QString &section, qsizetype furtherWebCalls);
// name (SECTION/Key, letters in any case) as settingKeys() spells it; empty for any other name.
QString settingKey(const QString &name);
// A password: stored scrambled, PS/PPP as it stands.
bool isPasswordKey(const QString &name);
// The numbers a number key of settingKeys() takes, spelt as there; the settings page's field
// offers the same.
struct NumberRange
{
    qint32 low;
    qint32 high;
};
NumberRange settingRange(const QString &key);
// Writes keys of settingKeys() from their texts as the file stores them (settingTexts' form; a
// password in clear, stored as the file keeps it), all or none, with one write; every other line
// of the file stays. Throws AppError for any other name, for a text that is no value of its key
// (naming the key and its range: 0 and 1, or the numbers it takes), or when the file cannot be
// written. A further web call's key (WEB2/URL) is checked like [WEB]'s and refused when the file
// holds no such call.
void setSettingTexts(IniFile &ini, const QList<std::pair<QString, QString>> &namesAndTexts);
// Each of settingKeys() for the further web calls stored as "Section/Key=value", the value as
// the file stores it; a password shows as *** (as nothing when there is none).
QStringList settingTexts(const StoredSettings &stored);

// Reads an older filesPath + "QuilmIP.ini" over stored (without PrefColor, the passwords as
// stored, as the older versions kept them plain) and returns its path, to be deleted once the
// settings file holds what it gave; empty when there is none. Skipped when that name is the
// settings file itself (the data folder is the program folder on a file system that ignores
// letter case): its passwords are scrambled and it must stay.
QString takeOverLegacyIni(const QString &filesPath, const QString &dataPath,
                          StoredSettings &stored);
