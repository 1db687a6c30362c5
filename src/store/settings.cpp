#include "store/settings.h"

#include "core/apperror.h"
#include "core/buildconfig.h"
#include "core/fileio.h"
#include "core/installplace.h"
#include "store/scrambler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <variant>

namespace {

enum class Form
{
    Plain,
    Password,
    // A password that the file keeps as it stands (the proxy's, as the older versions kept it).
    PlainPassword,
    Lines,
    Words
};
enum class Use
{
    LoadAndSave,
    // Written only once in the file or changed from the build's default: a default never chosen
    // stays out of the file, so that a later build's default reaches the user.
    LoadAndSaveWhenChosen,
    LoadOnly,
    SaveOnly,
    SaveOnlyWhenChosen
};

bool isLoaded(Use use)
{
    return use != Use::SaveOnly && use != Use::SaveOnlyWhenChosen;
}

bool isWrittenWhenChosen(Use use)
{
    return use == Use::LoadAndSaveWhenChosen || use == Use::SaveOnlyWhenChosen;
}

// The values a number may take; any other reads as the default, or for a choice that must not
// fall back silently (a connection's security) as UnknownChoice.
struct Range
{
    qint32 low = std::numeric_limits<qint32>::min();
    qint32 high = std::numeric_limits<qint32>::max();
    bool unknownIsKept = false;
    // A number beyond an end reads as that end, as a spin box shows it.
    bool clamped = false;
};

struct Key
{
    const char *section;
    const char *name;
    std::variant<bool Settings::*, qint32 Settings::*, QString Settings::*, QString RunState::*>
        member;
    Form form = Form::Plain;
    Use use = Use::LoadAndSave;
    Range range = {};
    qsizetype longest = windowsValueLength;
};

// The web call's address and body are the program's own keys: the Windows original never reads
// them, and an address with a long token or a long message must come back whole.
constexpr qsizetype uncut = std::numeric_limits<qsizetype>::max();

constexpr Range portRange{1, 65535};

// In the order of a freshly written file.
const Key keyTable[] = {
    {"Einstellungen", "minimieren", &Settings::minimieren},
    {"Einstellungen", "InformOnStart", &Settings::informOnStart},
    {"Einstellungen",
     "Interval",
     &Settings::interval,
     Form::Plain,
     Use::LoadAndSave,
     {1, 59, false, true}},
    {"Einstellungen", "OldIP", &RunState::oldIP},
    {"Einstellungen", "Lookup", &Settings::lookupServices, Form::Words, Use::LoadAndSaveWhenChosen},
    {"Einstellungen", "Hinweis", &Settings::hinweis},
    // Who never turns IPv6 on keeps the file as it was.
    {"Einstellungen", "IPv6", &Settings::ipv6, Form::Plain, Use::LoadAndSaveWhenChosen},
    {"Einstellungen", "LookupV6", &Settings::lookupServicesV6, Form::Words,
     Use::LoadAndSaveWhenChosen},
    {"Einstellungen", "OldIPv6", &RunState::oldIPv6, Form::Plain, Use::LoadAndSaveWhenChosen},
    {"Einstellungen", "Keyring", &Settings::keyring, Form::Plain, Use::LoadAndSaveWhenChosen},
    {"Einstellungen",
     "Sprache",
     &Settings::language,
     Form::Plain,
     Use::LoadAndSaveWhenChosen,
     {0, 2}},
    {"EMAIL", "active", &Settings::emailActive},
    {"EMAIL", "Name", &Settings::emailName, Form::Plain, Use::LoadOnly},
    {"EMAIL", "Adresse", &Settings::emailAdresse},
    {"EMAIL", "Server", &Settings::emailServer},
    {"EMAIL", "User", &Settings::emailUser},
    {"EMAIL", "Password", &Settings::emailPassword, Form::Password},
    {"EMAIL", "Authent", &Settings::emailAuthent},
    {"EMAIL", "Rec", &Settings::emailRec, Form::Lines},
    {"EMAIL", "Port", &Settings::emailPort, Form::Plain, Use::LoadAndSave, portRange},
    {"EMAIL", "Security", &Settings::emailSecurity, Form::Plain, Use::LoadAndSave, {0, 2, true}},
    {"FTP", "active", &Settings::ftpActive},
    {"FTP", "Host", &Settings::ftpHost},
    {"FTP", "User", &Settings::ftpUser},
    {"FTP", "Password", &Settings::ftpPassword, Form::Password},
    {"FTP", "Target", &Settings::ftpTarget},
    {"FTP", "Port", &Settings::ftpPort, Form::Plain, Use::LoadAndSave, portRange},
    {"FTP", "Security", &Settings::ftpSecurity, Form::Plain, Use::LoadAndSave, {0, 1, true}},
    {"IP", "aktuelleIP", &RunState::currentIP, Form::Plain, Use::SaveOnly},
    {"IP", "letzteAenderung", &RunState::letzteAenderung},
    {"IP", "aktuelleIPv6", &RunState::currentIPv6, Form::Plain, Use::SaveOnlyWhenChosen},
    {"PS", "Server", &Settings::proxyServer},
    {"PS", "User", &Settings::proxyUser},
    {"PS", "PPP", &Settings::proxyPassword, Form::PlainPassword},
    {"WEB", "active", &Settings::webActive},
    {"WEB",
     "Template",
     &Settings::webTemplate,
     Form::Plain,
     Use::LoadAndSave,
     {0, webCallTemplateCount - 1}},
    {"WEB", "URL", &Settings::webUrl, Form::Plain, Use::LoadAndSave, {}, uncut},
    // The single call of older versions keeps its file as it was.
    {"WEB", "Name", &Settings::webName, Form::Plain, Use::LoadAndSaveWhenChosen},
    {"WEB", "Method", &Settings::webMethod, Form::Plain, Use::LoadAndSaveWhenChosen},
    {"WEB", "Headers", &Settings::webHeaders, Form::Lines, Use::LoadAndSaveWhenChosen, {}, uncut},
    {"WEB", "Body", &Settings::webBody, Form::Lines, Use::LoadAndSave, {}, uncut},
    {"WEB", "ContentType", &Settings::webContentType},
    {"WEB", "User", &Settings::webUser},
    {"WEB", "Password", &Settings::webPassword, Form::Password},
};

const QString colourSection = QStringLiteral("QuilmIP");
const QString colourKey = QStringLiteral("PrefColor");

// The file has no escape for a line break. The recipient list and the web call's body keep their
// breaks as \n and \r and a backslash as \\, so a one-line text without backslashes is stored as
// the user typed it.
QString escapeLineBreaks(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else
            out += c;
    }
    return out;
}

// Any other backslash stays as it is: lists written by older versions may hold one.
QString unescapeLineBreaks(const QString &stored)
{
    QString out;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar next = i + 1 < stored.size() ? stored[i + 1] : QChar();
        if (stored[i] == u'\\' && (next == u'\\' || next == u'n' || next == u'r')) {
            out += next == u'n' ? u'\n' : next == u'r' ? u'\r' : u'\\';
            ++i;
        } else {
            out += stored[i];
        }
    }
    return out;
}

QString storedText(const QString &text, Form form)
{
    switch (form) {
    case Form::Password:
        return myCoder(text, CoderKey, false);
    case Form::Lines:
        return escapeLineBreaks(text);
    case Form::Words:
        return lookupServiceList(text).join(u' ');
    case Form::PlainPassword:
    case Form::Plain:
        break;
    }
    return text;
}

QString fieldText(const QString &stored, Form form, bool passwordsScrambled)
{
    switch (form) {
    case Form::Password:
        return passwordsScrambled ? myCoder(stored, CoderKey, true) : stored;
    case Form::Lines:
        return unescapeLineBreaks(stored);
    case Form::Words:
        return lookupServiceList(stored).join(u'\n');
    case Form::PlainPassword:
    case Form::Plain:
        break;
    }
    return stored;
}

qint32 readNumber(const IniDocument &ini, const QString &section, const QString &name,
                  qint32 fallback, const Range &range)
{
    const qint32 value = ini.ReadInteger(section, name, 0);
    // Only a value that is no number gives each default back.
    const bool isNumber = value == ini.ReadInteger(section, name, 1);
    if (isNumber && value >= range.low && value <= range.high)
        return value;
    if (isNumber && range.clamped)
        return std::clamp(value, range.low, range.high);
    // A missing or empty value is the default; any other text a choice we do not know.
    if (range.unknownIsKept && !ini.ReadString(section, name, QString()).trimmed().isEmpty())
        return UnknownChoice;
    return fallback;
}

// A key's value in what the file holds (Stored: StoredSettings, const or not), whichever of its
// two parts the key belongs to.
template <typename Stored, typename T> auto &valueOf(Stored &stored, T Settings::*member)
{
    return stored.settings.*member;
}
template <typename Stored, typename T> auto &valueOf(Stored &stored, T RunState::*member)
{
    return stored.runState.*member;
}

// [WEB]'s keys, which the section of every further web call repeats.
bool isWebKey(const Key &key)
{
    return qstrcmp(key.section, "WEB") == 0;
}

// The default of a password applies to the stored text: an older file without FTP/Password
// therefore gives "KENNCODE" itself. With a webSection (WEB2 …), only [WEB]'s keys, from there.
void readKeys(const IniDocument &ini, StoredSettings &stored, bool passwordsScrambled,
              const QString &webSection = {})
{
    const StoredSettings defaults;
    for (const Key &key : keyTable) {
        if (!isLoaded(key.use) || (!webSection.isEmpty() && !isWebKey(key)))
            continue;
        const QString section =
            webSection.isEmpty() ? QString::fromLatin1(key.section) : webSection;
        const QString name = QString::fromLatin1(key.name);
        std::visit(
            [&](auto member) {
                auto &value = valueOf(stored, member);
                const auto &fallback = valueOf(defaults, member);
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>)
                    value = ini.ReadBool(section, name, fallback);
                else if constexpr (std::is_same_v<T, qint32>)
                    value = readNumber(ini, section, name, fallback, key.range);
                else
                    value = fieldText(
                        ini.ReadString(section, name, storedText(fallback, key.form), key.longest),
                        key.form, passwordsScrambled);
            },
            key.member);
    }
}

template <typename T> bool isDefault(const T &value, const T &fallback, [[maybe_unused]] Form form)
{
    if constexpr (std::is_same_v<T, QString>)
        return storedText(value, form) == storedText(fallback, form);
    else
        return value == fallback;
}

bool isRunState(const Key &key)
{
    return std::holds_alternative<QString RunState::*>(key.member);
}

enum class Keys
{
    All,
    RunState
};

// Every key from Einstellungen/minimieren to WEB/Password but EMAIL/Name, or only the run state;
// with a webSection, only [WEB]'s keys, written there. A value the file cannot hold keeps what the
// file had; the messages say which, and every other key is written.
QStringList writeKeys(IniDocument &ini, const StoredSettings &stored, Keys which,
                      const QString &webSection = {})
{
    const StoredSettings defaults;
    QStringList refused;
    for (const Key &key : keyTable) {
        if (key.use == Use::LoadOnly || (which == Keys::RunState && !isRunState(key)) ||
            (!webSection.isEmpty() && !isWebKey(key)))
            continue;
        const QString section =
            webSection.isEmpty() ? QString::fromLatin1(key.section) : webSection;
        const QString name = QString::fromLatin1(key.name);
        std::visit(
            [&](auto member) {
                const auto &value = valueOf(stored, member);
                using T = std::remove_cvref_t<decltype(value)>;
                if (isWrittenWhenChosen(key.use) && !ini.hasKey(section, name) &&
                    isDefault(value, valueOf(defaults, member), key.form))
                    return;
                if constexpr (std::is_same_v<T, bool>)
                    ini.WriteBool(section, name, value);
                else if constexpr (std::is_same_v<T, qint32>) {
                    // Not chosen since: the file keeps what it holds.
                    if (!(key.range.unknownIsKept && value == UnknownChoice))
                        ini.WriteInteger(section, name, value);
                } else {
                    try {
                        // Quoted where needed, so that blanks and quotes at the ends read back.
                        ini.WriteString(section, name,
                                        IniFile::quotedWhereNeeded(storedText(value, key.form)));
                    } catch (const AppError &error) {
                        refused << error.message();
                    }
                }
            },
            key.member);
    }
    return refused;
}

// The further web calls, [WEB2] on, up to the first section that is missing.
QList<WebCallSettings> readFurtherWebCalls(const IniDocument &ini)
{
    QList<WebCallSettings> calls;
    for (qsizetype position = 1; position < mostWebCalls; ++position) {
        const QString section = webCallSection(position);
        if (!ini.hasSection(section))
            break;
        StoredSettings call;
        readKeys(ini, call, true, section);
        calls << webCalls(call.settings).constFirst();
    }
    return calls;
}

// Writes them and removes the sections of calls that no longer exist; the messages of values the
// file cannot hold, as writeKeys.
QStringList writeFurtherWebCalls(IniDocument &ini, const QList<WebCallSettings> &calls)
{
    QStringList refused;
    for (qsizetype at = 0; at < mostWebCalls - 1; ++at) {
        const QString section = webCallSection(at + 1);
        if (at >= calls.size()) {
            ini.EraseSection(section);
            continue;
        }
        StoredSettings call;
        setWebCalls(call.settings, {calls[at]});
        refused << writeKeys(ini, call, Keys::All, section);
    }
    return refused;
}

// A key that the user sets: the program reads it, and it is not the sender name, which comes from
// the user database.
bool isSettable(const Key &key)
{
    return isLoaded(key.use) && key.use != Use::LoadOnly;
}

bool isPassword(const Key &key)
{
    return key.form == Form::Password || key.form == Form::PlainPassword;
}

QString spelling(const Key &key)
{
    return QString::fromLatin1(key.section) + u'/' + QString::fromLatin1(key.name);
}

// A settable key as a name finds it: a key of the table, or one of [WEB]'s in the section of a
// further web call (WEB2 to WEB16).
struct FoundKey
{
    const Key *key = nullptr;
    QString section;
    // 1 for the second call; 0 for a key of the table itself.
    qsizetype furtherCall = 0;

    QString spelt() const { return section + u'/' + QString::fromLatin1(key->name); }
};

bool isWebCallKey(const Key &key)
{
    return isWebKey(key) && isSettable(key);
}

// SECTION/Key in any letter case, as the file matches names.
FoundKey findSettable(const QString &name)
{
    for (const Key &key : keyTable) {
        if (isSettable(key) && spelling(key).compare(name, Qt::CaseInsensitive) == 0)
            return {&key, QString::fromLatin1(key.section)};
    }
    const qsizetype slash = name.indexOf(u'/');
    const QString section = name.first(std::max<qsizetype>(slash, 0)).toUpper();
    for (qsizetype call = 1; slash > 0 && call < mostWebCalls; ++call) {
        if (section != webCallSection(call))
            continue;
        for (const Key &key : keyTable) {
            if (isWebCallKey(key) &&
                name.sliced(slash + 1).compare(QLatin1String(key.name), Qt::CaseInsensitive) == 0)
                return {&key, section, call};
        }
    }
    return {};
}

QString refusedValue(const QString &text, const QString &name, const QString &allowed)
{
    return QCoreApplication::translate("Settings",
                                       "Der Wert „%1“ ist für %2 nicht erlaubt: erlaubt %3.")
        .arg(text, name, allowed);
}

// The text as the file stores the key's value; throws AppError when it is none of its values.
QString validatedText(const FoundKey &found, const QString &text)
{
    const Key &key = *found.key;
    return std::visit(
        [&](auto member) -> QString {
            using T =
                std::remove_cvref_t<decltype(valueOf(std::declval<StoredSettings &>(), member))>;
            if constexpr (std::is_same_v<T, bool>) {
                if (text != u"0" && text != u"1")
                    throw AppError(
                        refusedValue(text, found.spelt(),
                                     QCoreApplication::translate("Settings", "sind 0 und 1")));
                return text;
            } else if constexpr (std::is_same_v<T, qint32>) {
                bool isNumber = false;
                const qint32 value = text.toInt(&isNumber);
                if (!isNumber || value < key.range.low || value > key.range.high)
                    throw AppError(refusedValue(
                        text, found.spelt(),
                        QCoreApplication::translate("Settings", "ist eine ganze Zahl von %1 bis %2")
                            .arg(key.range.low)
                            .arg(key.range.high)));
                return QString::number(value);
            } else {
                return IniFile::quotedWhereNeeded(
                    storedText(fieldText(text, key.form, false), key.form));
            }
        },
        key.member);
}

// The value as --show prints it and --set takes it; a password as *** (nothing when empty).
QString shownText(const Key &key, const StoredSettings &stored)
{
    return std::visit(
        [&](auto member) -> QString {
            const auto &value = valueOf(stored, member);
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>)
                return value ? QStringLiteral("1") : QStringLiteral("0");
            else if constexpr (std::is_same_v<T, qint32>)
                return QString::number(value);
            else if (isPassword(key))
                return value.isEmpty() ? QString() : QStringLiteral("***");
            else
                return storedText(value, key.form);
        },
        key.member);
}

// $HOME, or where it is unset or relative, the home folder the user database names.
QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? qsizetype(size) : 16384, Qt::Uninitialized);
    passwd entry = {};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) != 0 ||
        !found || !found->pw_dir)
        return {};
    const QString dir = QFile::decodeName(found->pw_dir);
    return QDir::isAbsolutePath(dir) ? dir : QString();
}

// The XDG data home; a relative $XDG_DATA_HOME is invalid and ignored.
QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    const QString home = homeFolder();
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QStringLiteral("/.local/share"));
}

// Makes the folder and those above it that are missing; false with the reason of the step that
// failed in errnum.
bool makeFolder(const QString &path, int &errnum)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        const QByteArray step = slash < 0 ? native : native.left(slash);
        if (::mkdir(step.constData(), 0777) != 0 && errno != EEXIST) {
            errnum = errno;
            return false;
        }
        if (slash < 0)
            break;
    }
    struct stat info = {};
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        errnum = ENOTDIR; // a file in the folder's place
        return false;
    }
    return true;
}

bool isSameFile(const QString &a, const QString &b)
{
    struct stat infoA = {}, infoB = {};
    return ::stat(QFile::encodeName(a).constData(), &infoA) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
           infoA.st_ino == infoB.st_ino;
}

} // namespace

Settings::Settings()
    : lookupServices(
          lookupServiceList(QString::fromUtf8(BuildConfig::lookupFallbacks)).join(u'\n')),
      lookupServicesV6(
          lookupServiceList(QString::fromUtf8(BuildConfig::lookupServicesV6)).join(u'\n')),
      ftpHost(QString::fromLatin1(BuildConfig::webHost)),
      ftpPassword(myCoder(QStringLiteral("KENNCODE"), CoderKey, true))
{}

QString prepareDataPath(const QString &appPath, QString &problem)
{
    const QString base = dataHome();
    if (base.isEmpty())
        return appPath;
    const QString dataPath = base + QStringLiteral("/QuilmIP/");
    // On a fresh account even ~/.local/share may be missing.
    int err = 0;
    if (!makeFolder(dataPath, err))
        problem = QCoreApplication::translate(
                      "Settings", "Der Datenordner \"%1\" kann nicht angelegt werden. %2")
                      .arg(dataPath, systemErrorText(err));
    return dataPath;
}

LanguageChoice storedLanguageChoice(const QString &appPath)
{
    const QString base = dataHome();
    const QString dataPath = base.isEmpty() ? appPath : base + QStringLiteral("/QuilmIP/");
    const qint32 stored =
        IniFile(settingsIniPath(dataPath))
            .ReadInteger(QStringLiteral("Einstellungen"), QStringLiteral("Sprache"), 0);
    return stored == 1 || stored == 2 ? LanguageChoice(stored) : LanguageChoice::Automatic;
}

QString linesAsStored(const QString &text)
{
    return escapeLineBreaks(text);
}

QString linesFromStored(const QString &stored)
{
    return unescapeLineBreaks(stored);
}

QStringList lookupServiceList(const QString &fieldText)
{
    // Not a regular expression: the service would map PCRE's code and JIT for this one split.
    return fieldText.simplified().split(u' ', Qt::SkipEmptyParts);
}

QString userFilesPath(const QString &appPath, const QString &dataPath)
{
    // An installed program's folder belongs to the package manager, also for root, who could
    // write there.
    if (isPackageProgramFolder(appPath))
        return dataPath;
    return ::access(QFile::encodeName(appPath).constData(), W_OK | X_OK) == 0 ? appPath : dataPath;
}

QString settingsIniPath(const QString &dataPath)
{
    return dataPath + QStringLiteral("QuilmIP.INI");
}

StoredSettings loadSettings(const IniFile &ini)
{
    const IniDocument file = ini.read();
    StoredSettings stored;
    stored.runState.prefColor =
        file.ReadInteger(colourSection, colourKey, stored.runState.prefColor);
    readKeys(file, stored, true);
    stored.settings.furtherWebCalls = readFurtherWebCalls(file);
    return stored;
}

void savePrefColor(IniFile &ini, qint32 colour)
{
    ini.WriteInteger(colourSection, colourKey, colour);
}

namespace {
void saveKeys(IniFile &ini, const StoredSettings &stored, Keys which)
{
    StoredSettings toWrite = stored;
    RunState &runState = toWrite.runState;
    if (runState.currentIP.isEmpty())
        runState.currentIP = runState.oldIP;
    if (runState.currentIPv6.isEmpty())
        runState.currentIPv6 = runState.oldIPv6;
    IniDocument file = ini.readForUpdate();
    QStringList refused = writeKeys(file, toWrite, which);
    if (which == Keys::All)
        refused << writeFurtherWebCalls(file, toWrite.settings.furtherWebCalls);
    ini.write(file);
    if (!refused.isEmpty())
        throw AppError(refused.join(u'\n'));
}
} // namespace

void saveSettings(IniFile &ini, const StoredSettings &stored)
{
    saveKeys(ini, stored, Keys::All);
}

void saveRunState(IniFile &ini, const RunState &runState)
{
    saveKeys(ini, {Settings(), runState}, Keys::RunState);
}

QString takeOverLegacyIni(const QString &filesPath, const QString &dataPath, StoredSettings &stored)
{
    const QString legacyPath = filesPath + QStringLiteral("QuilmIP.ini");
    if (!QFileInfo(legacyPath).isFile() || isSameFile(legacyPath, settingsIniPath(dataPath)))
        return {};
    const IniFile LegacyIni(legacyPath);
    readKeys(LegacyIni.read(), stored, false);
    return legacyPath;
}

QString missingWebCall(const QString &section, qsizetype furtherWebCalls)
{
    return QCoreApplication::translate(
               "Settings", "Einen Web-Aufruf %1 gibt es nicht; nach [WEB] gibt es %2 weitere.")
        .arg(section)
        .arg(furtherWebCalls);
}

QStringList settingKeys(qsizetype furtherWebCalls)
{
    QStringList keys;
    for (const Key &key : keyTable) {
        if (isSettable(key))
            keys << spelling(key);
    }
    for (qsizetype call = 1; call <= furtherWebCalls; ++call) {
        for (const Key &key : keyTable) {
            if (isWebCallKey(key))
                keys << FoundKey{&key, webCallSection(call), call}.spelt();
        }
    }
    return keys;
}

QString settingKey(const QString &name)
{
    const FoundKey found = findSettable(name);
    return found.key ? found.spelt() : QString();
}

bool isPasswordKey(const QString &name)
{
    const FoundKey found = findSettable(name);
    return found.key && isPassword(*found.key);
}

NumberRange settingRange(const QString &key)
{
    const Key *found = findSettable(key).key;
    Q_ASSERT(found && std::holds_alternative<qint32 Settings::*>(found->member));
    return {found->range.low, found->range.high};
}

void setSettingTexts(IniFile &ini, const QList<std::pair<QString, QString>> &namesAndTexts)
{
    IniDocument file = ini.readForUpdate();
    const qsizetype furtherCalls = readFurtherWebCalls(file).size();
    for (const auto &[name, text] : namesAndTexts) {
        const FoundKey found = findSettable(name);
        if (!found.key)
            throw AppError(
                QCoreApplication::translate("Settings", "Eine Einstellung „%1“ gibt es nicht.")
                    .arg(name));
        // A key of a call the list does not hold would make a section that is never read.
        if (found.furtherCall > furtherCalls)
            throw AppError(missingWebCall(found.section, furtherCalls));
        file.WriteString(found.section, QString::fromLatin1(found.key->name),
                         validatedText(found, text));
    }
    ini.write(file);
}

QStringList settingTexts(const StoredSettings &stored)
{
    QStringList lines;
    for (const Key &key : keyTable) {
        if (isSettable(key))
            lines << spelling(key) + u'=' + shownText(key, stored);
    }
    const QList<WebCallSettings> &further = stored.settings.furtherWebCalls;
    for (qsizetype call = 1; call <= further.size(); ++call) {
        // The call in [WEB]'s place, shown through [WEB]'s keys.
        StoredSettings alone;
        setWebCalls(alone.settings, {further[call - 1]});
        for (const Key &key : keyTable) {
            if (isWebCallKey(key))
                lines << FoundKey{&key, webCallSection(call), call}.spelt() + u'=' +
                             shownText(key, alone);
        }
    }
    return lines;
}
