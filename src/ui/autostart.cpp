#include "ui/autostart.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "ui/desktopentry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>

namespace {
QString quotedArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (std::none_of(argument.begin(), argument.end(),
                     [](QChar c) { return reserved.contains(c); }))
        return argument;
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// The escapes of a string value, applied after the quoting.
QString escapedValue(const QString &value)
{
    QString escaped;
    for (QChar c : value) {
        if (c == u'\\')
            escaped += u"\\\\";
        else if (c == u'\n')
            escaped += u"\\n";
        else if (c == u'\t')
            escaped += u"\\t";
        else if (c == u'\r')
            escaped += u"\\r";
        else
            escaped += c;
    }
    return escaped;
}

// The keys of the entry's group [Desktop Entry]; blanks around the '=' do not count.
QHash<QString, QString> desktopEntryKeys(const QByteArray &bytes)
{
    QHash<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inGroup && equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// The program an Exec key starts: its first argument, with the string value's escapes and then
// the argument's quoting undone, the inverse of desktopEntryExec.
QString execProgram(const QString &exec)
{
    static const QString escapes = QStringLiteral("sntr\\");
    static const QString meanings = QStringLiteral(" \n\t\r\\");
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const qsizetype escape =
            exec[i] == u'\\' && i + 1 < exec.size() ? escapes.indexOf(exec[i + 1]) : -1;
        if (escape < 0) {
            value += exec[i]; // a backslash of the quoting stays for the next step
        } else {
            value += meanings[escape];
            ++i;
        }
    }
    QString program;
    if (value.startsWith(u'"')) {
        for (qsizetype i = 1; i < value.size() && value[i] != u'"'; ++i) {
            if (value[i] == u'\\' && i + 1 < value.size())
                ++i;
            program += value[i];
        }
    } else {
        program = value.left(value.indexOf(QRegularExpression(QStringLiteral("[ \t]"))));
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// A bare name is looked up on the PATH, as the desktop session starts it.
bool startsProgram(QString started, const QString &program)
{
    if (!started.contains(u'/'))
        started = QStandardPaths::findExecutable(started);
    // Through links where the file exists: /bin and /usr/bin may be one folder.
    const auto identity = [](const QString &path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    };
    return !started.isEmpty() && identity(started) == identity(program);
}

QByteArray autostartEntry(const QString &program)
{
    QStringList lines = QString::fromUtf8(installedDesktopEntry).split(u'\n');
    for (QString &line : lines) {
        if (line.startsWith(QStringLiteral("Exec=")))
            line = QStringLiteral("Exec=") + desktopEntryExec(program);
    }
    return lines.join(u'\n').toUtf8();
}
} // namespace

QString autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/quilmip.desktop");
}

bool isAutostartEnabled(const QString &entryPath, const QString &program)
{
    QByteArray bytes;
    int err = 0;
    if (!readWholeFile(entryPath, bytes, err))
        return false;
    const QHash<QString, QString> keys = desktopEntryKeys(bytes);
    // Hidden=true is how a desktop switches off an entry without deleting it; GNOME has a key
    // of its own.
    if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
        keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return false;
    return startsProgram(execProgram(keys.value(QStringLiteral("Exec"))), program);
}

void setAutostart(const QString &entryPath, bool enabled, const QString &program)
{
    if (!enabled) {
        if (QFileInfo::exists(entryPath) && !QFile::remove(entryPath))
            throw AppError(QCoreApplication::translate(
                               "Autostart", "Der Autostart-Eintrag \"%1\" kann nicht entfernt "
                                            "werden.")
                               .arg(entryPath));
        return;
    }
    int err = ENOTDIR;
    if (!QDir().mkpath(QFileInfo(entryPath).path()) ||
        !writeFileAtomically(entryPath, autostartEntry(program), FileAccess::Default, err,
                             LinkUse::Replace))
        throw AppError(QCoreApplication::translate(
                           "Autostart", "Der Autostart-Eintrag \"%1\" kann nicht geschrieben "
                                        "werden. %2")
                           .arg(entryPath, systemErrorText(err)));
}

QString desktopEntryExec(const QString &program)
{
    // A literal percent sign is doubled: %f and the like are field codes.
    return escapedValue(quotedArgument(program).replace(u'%', QStringLiteral("%%")));
}
