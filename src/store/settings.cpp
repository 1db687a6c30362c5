#include "store/settings.h"

#include "core/apperror.h"
#include "core/buildconfig.h"
#include "store/scrambler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <limits>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <variant>

namespace {

enum class Form
{
    Plain,
    Password,
    Lines,
    Words
};
enum class Use
{
    LoadAndSave,
    LoadOnly,
    SaveOnly
};

// The values a number may take; any other reads as the default.
struct Range
{
    qint32 low = std::numeric_limits<qint32>::min();
    qint32 high = std::numeric_limits<qint32>::max();
};

struct Key
{
    const char *section;
    const char *name;
    std::variant<bool Settings::*, qint32 Settings::*, QString Settings::*> member;
    Form form = Form::Plain;
    Use use = Use::LoadAndSave;
    Range range = {};
};

constexpr Range portRange{1, 65535};

// In the order of a freshly written file.
const Key keyTable[] = {
    {"Einstellungen", "minimieren", &Settings::minimieren},
    {"Einstellungen", "InformOnStart", &Settings::informOnStart},
    {"Einstellungen", "Interval", &Settings::interval},
    {"Einstellungen", "OldIP", &Settings::oldIP},
    {"Einstellungen", "Lookup", &Settings::lookupServices, Form::Words},
    {"Einstellungen", "Hinweis", &Settings::hinweis},
    {"EMAIL", "active", &Settings::emailActive},
    {"EMAIL", "Name", &Settings::emailName, Form::Plain, Use::LoadOnly},
    {"EMAIL", "Adresse", &Settings::emailAdresse},
    {"EMAIL", "Server", &Settings::emailServer},
    {"EMAIL", "User", &Settings::emailUser},
    {"EMAIL", "Password", &Settings::emailPassword, Form::Password},
    {"EMAIL", "Authent", &Settings::emailAuthent},
    {"EMAIL", "Rec", &Settings::emailRec, Form::Lines},
    {"EMAIL", "Port", &Settings::emailPort, Form::Plain, Use::LoadAndSave, portRange},
    {"EMAIL", "Security", &Settings::emailSecurity, Form::Plain, Use::LoadAndSave, {0, 2}},
    {"FTP", "active", &Settings::ftpActive},
    {"FTP", "Host", &Settings::ftpHost},
    {"FTP", "User", &Settings::ftpUser},
    {"FTP", "Password", &Settings::ftpPassword, Form::Password},
    {"FTP", "Target", &Settings::ftpTarget},
    {"FTP", "Port", &Settings::ftpPort, Form::Plain, Use::LoadAndSave, portRange},
    {"FTP", "Security", &Settings::ftpSecurity, Form::Plain, Use::LoadAndSave, {0, 1}},
    {"IP", "aktuelleIP", &Settings::oldIP, Form::Plain, Use::SaveOnly},
    {"IP", "letzteAenderung", &Settings::letzteAenderung},
    {"PS", "Server", &Settings::proxyServer},
    {"PS", "User", &Settings::proxyUser},
    {"PS", "PPP", &Settings::proxyPassword},
    {"WEB", "active", &Settings::webActive},
    {"WEB", "Template", &Settings::webTemplate, Form::Plain, Use::LoadAndSave, {0, 4}},
    {"WEB", "URL", &Settings::webUrl},
    {"WEB", "Body", &Settings::webBody, Form::Lines},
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
    case Form::Plain:
        break;
    }
    return stored;
}

// The default of a password applies to the stored text: an older file without FTP/Password
// therefore gives "KENNCODE" itself.
void readKeys(const IniDocument &ini, Settings &settings, bool passwordsScrambled)
{
    const Settings defaults;
    for (const Key &key : keyTable) {
        if (key.use == Use::SaveOnly)
            continue;
        const QString section = QString::fromLatin1(key.section);
        const QString name = QString::fromLatin1(key.name);
        std::visit(
            [&](auto member) {
                auto &value = settings.*member;
                const auto &fallback = defaults.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>)
                    value = ini.ReadBool(section, name, fallback);
                else if constexpr (std::is_same_v<T, qint32>) {
                    value = ini.ReadInteger(section, name, fallback);
                    if (value < key.range.low || value > key.range.high)
                        value = fallback;
                } else
                    value = fieldText(ini.ReadString(section, name, storedText(fallback, key.form)),
                                      key.form, passwordsScrambled);
            },
            key.member);
    }
}

// Every key from Einstellungen/minimieren to WEB/Password but EMAIL/Name. Throws AppError at a
// value the file cannot hold; the keys after it stay unwritten.
void writeKeys(IniDocument &ini, const Settings &settings)
{
    for (const Key &key : keyTable) {
        if (key.use == Use::LoadOnly)
            continue;
        const QString section = QString::fromLatin1(key.section);
        const QString name = QString::fromLatin1(key.name);
        std::visit(
            [&](auto member) {
                const auto &value = settings.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>)
                    ini.WriteBool(section, name, value);
                else if constexpr (std::is_same_v<T, qint32>)
                    ini.WriteInteger(section, name, value);
                else // quoted where needed, so that blanks and quotes at the ends read back
                    ini.WriteString(section, name,
                                    IniFile::quotedWhereNeeded(storedText(value, key.form)));
            },
            key.member);
    }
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
      ftpHost(QString::fromLatin1(BuildConfig::webHost)),
      ftpPassword(myCoder(QStringLiteral("KENNCODE"), CoderKey, true))
{}

QString prepareDataPath(const QString &appPath)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return appPath;
    const QString dataPath = base + QStringLiteral("/QuilmIP/");
    // mkpath: on a fresh account even ~/.local/share may be missing.
    QDir().mkpath(dataPath);
    return dataPath;
}

QStringList lookupServiceList(const QString &fieldText)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return fieldText.split(whiteSpace, Qt::SkipEmptyParts);
}

QString userFilesPath(const QString &appPath, const QString &dataPath)
{
    return ::access(QFile::encodeName(appPath).constData(), W_OK | X_OK) == 0 ? appPath : dataPath;
}

QString settingsIniPath(const QString &dataPath)
{
    return dataPath + QStringLiteral("QuilmIP.INI");
}

Settings loadSettings(const IniFile &ini)
{
    const IniDocument file = ini.read();
    Settings settings;
    settings.prefColor = file.ReadInteger(colourSection, colourKey, settings.prefColor);
    readKeys(file, settings, true);
    return settings;
}

void savePrefColor(IniFile &ini, qint32 colour)
{
    ini.WriteInteger(colourSection, colourKey, colour);
}

void saveSettings(IniFile &ini, const Settings &settings)
{
    IniDocument file = ini.readForUpdate();
    try {
        writeKeys(file, settings);
    } catch (const AppError &) {
        // The keys before the refused one are written all the same, as one write each would.
        ini.write(file);
        throw;
    }
    ini.write(file);
}

void takeOverLegacyIni(const QString &filesPath, const QString &dataPath, Settings &settings)
{
    const QString legacyPath = filesPath + QStringLiteral("QuilmIP.ini");
    if (!QFileInfo(legacyPath).isFile() || isSameFile(legacyPath, settingsIniPath(dataPath)))
        return;
    const IniFile LegacyIni(legacyPath);
    readKeys(LegacyIni.read(), settings, false);
    QFile::remove(legacyPath);
}
