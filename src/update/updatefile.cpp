#include "update/updatefile.h"

#include "update/signature.h"
#include "update/version.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QSysInfo>
#include <optional>

namespace {

const QByteArray signatureSection = QByteArrayLiteral("[Signature]");
const QByteArray signatureKey = QByteArrayLiteral("Ed25519=");
const QString updateSection = QStringLiteral("update");
const QString downloadPrefix = QStringLiteral("download ");
constexpr qsizetype maxSha256Hex = 64;

UpdateFileResult failure(UpdateFileProblem problem, const QString &error)
{
    UpdateFileResult result;
    result.problem = problem;
    result.error = error;
    return result;
}

UpdateFileResult notGenuine()
{
    return failure(UpdateFileProblem::NotGenuine,
                   QCoreApplication::translate(
                       "UpdateFile", "Die Update-Datei ist nicht echt: ihre Signatur fehlt oder "
                                     "stimmt nicht. Es wird nichts installiert."));
}

QByteArray chopLineEnd(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Splits the file at its signature section. The signed part is every byte before the line
// "[Signature]"; after it only "Ed25519=<base64>" and blank lines may follow.
std::optional<QByteArray> splitSignature(const QByteArray &bytes, QByteArray &signedPart)
{
    const qsizetype at = bytes.lastIndexOf("\n" + signatureSection);
    if (at < 0)
        return std::nullopt;
    signedPart = bytes.left(at + 1);
    const QList<QByteArray> lines = bytes.mid(at + 1).split('\n');
    if (chopLineEnd(lines.value(0)) != signatureSection)
        return std::nullopt;
    const QByteArray keyLine = chopLineEnd(lines.value(1));
    if (!keyLine.startsWith(signatureKey))
        return std::nullopt;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (!chopLineEnd(lines[i]).trimmed().isEmpty())
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(keyLine.mid(signatureKey.size()).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// Values may hold "\n" for a line break and "\\" for a backslash.
std::optional<QString> unescape(const QString &value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\')) {
            text.append(value[i]);
            continue;
        }
        if (++i == value.size())
            return std::nullopt;
        if (value[i] == QLatin1Char('n'))
            text.append(QLatin1Char('\n'));
        else if (value[i] == QLatin1Char('\\'))
            text.append(QLatin1Char('\\'));
        else
            return std::nullopt;
    }
    return text;
}

using Section = QMap<QString, QString>; // keys in small letters
struct Sections
{
    QMap<QString, Section> byName; // names in small letters
    QMap<QString, QString> displayName;
};

class Reader
{
public:
    std::optional<Sections> read(const QString &text)
    {
        Sections sections;
        QString current;
        int lineNumber = 0;
        for (QString line : text.split(QLatin1Char('\n'))) {
            ++lineNumber;
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) ||
                trimmed.startsWith(QLatin1Char('#')))
                continue;
            if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
                // "[Download  linux-x86_64]" names the same section as "[Download linux-x86_64]".
                const QString name = trimmed.mid(1, trimmed.size() - 2).simplified();
                current = name.toLower();
                if (sections.byName.contains(current))
                    return fail(lineNumber,
                                QCoreApplication::translate("UpdateFile", "Abschnitt [%1] doppelt")
                                    .arg(quotedValue(name)));
                sections.byName.insert(current, {});
                sections.displayName.insert(current, quotedValue(name));
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals <= 0 || current.isEmpty())
                return fail(lineNumber,
                            QCoreApplication::translate("UpdateFile", "Zeile ist kein Eintrag"));
            const QString key = line.left(equals).trimmed().toLower();
            const std::optional<QString> value = unescape(line.mid(equals + 1).trimmed());
            if (!value)
                return fail(lineNumber,
                            QCoreApplication::translate("UpdateFile", "ungültiges \\-Zeichen"));
            Section &section = sections.byName[current];
            if (section.contains(key))
                return fail(lineNumber,
                            QCoreApplication::translate("UpdateFile", "Eintrag doppelt"));
            section.insert(key, *value);
        }
        return sections;
    }

    QString error;

private:
    std::nullopt_t fail(int lineNumber, const QString &what)
    {
        error = QCoreApplication::translate("UpdateFile", "Zeile %1: %2").arg(lineNumber).arg(what);
        return std::nullopt;
    }
};

std::optional<qint64> parseSize(const QString &text)
{
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    qint64 size = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        size = size * 10 + (c.unicode() - '0');
    }
    if (size <= 0 || size > maxPayloadBytes)
        return std::nullopt;
    return size;
}

std::optional<QByteArray> parseSha256(const QString &text)
{
    if (text.size() != maxSha256Hex)
        return std::nullopt;
    for (const QChar c : text) {
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

class InfoBuilder
{
public:
    std::optional<UpdateInfo> build(const Sections &sections)
    {
        UpdateInfo info;
        const Section *update = section(sections, updateSection, QStringLiteral("Update"));
        if (!update)
            return std::nullopt;
        const QString version = required(*update, QStringLiteral("Version"));
        const QString date = required(*update, QStringLiteral("Date"));
        if (!error.isEmpty())
            return std::nullopt;
        const std::optional<QList<quint32>> parts = parseVersion(version);
        if (!parts)
            return fail(
                QCoreApplication::translate("UpdateFile", "Version \"%1\" ist keine Versionsnummer")
                    .arg(quotedValue(version)));
        info.version = version;
        info.versionParts = *parts;
        info.date = QDate::fromString(date, Qt::ISODate);
        if (!info.date.isValid() || date.size() != 10)
            return fail(
                QCoreApplication::translate("UpdateFile", "Date \"%1\" ist kein Datum (JJJJ-MM-TT)")
                    .arg(quotedValue(date)));
        info.whatsNew = required(*update, QStringLiteral("WhatsNew"));
        info.license = update->value(QStringLiteral("license"));

        for (auto it = sections.byName.begin(); it != sections.byName.end(); ++it) {
            if (!it.key().startsWith(downloadPrefix))
                continue;
            const QString platform = it.key().mid(downloadPrefix.size());
            const QString where = sections.displayName.value(it.key());
            UpdateDownload download;
            download.file = required(*it, QStringLiteral("File"), where);
            const QString size = required(*it, QStringLiteral("Size"), where);
            const QString sha256 = required(*it, QStringLiteral("SHA256"), where);
            if (!error.isEmpty())
                return std::nullopt;
            const std::optional<qint64> bytes = parseSize(size);
            if (!bytes)
                return fail(QCoreApplication::translate(
                                "UpdateFile", "Size \"%1\" in [%2] ist keine Größe zwischen 1 und "
                                              "%3 Bytes")
                                .arg(quotedValue(size), where, QString::number(maxPayloadBytes)));
            const std::optional<QByteArray> hash = parseSha256(sha256);
            if (!hash)
                return fail(QCoreApplication::translate(
                                "UpdateFile", "SHA256 in [%1] ist keine SHA-256-Prüfsumme (64 "
                                              "Hexadezimalziffern)")
                                .arg(where));
            download.size = *bytes;
            download.sha256 = *hash;
            info.downloads.insert(platform, download);
        }
        if (!error.isEmpty())
            return std::nullopt;
        if (info.downloads.isEmpty())
            return fail(QCoreApplication::translate("UpdateFile", "kein Abschnitt [Download ...]"));
        return info;
    }

    QString error;

private:
    const Section *section(const Sections &sections, const QString &key, const QString &name)
    {
        const auto it = sections.byName.constFind(key);
        if (it == sections.byName.constEnd()) {
            fail(QCoreApplication::translate("UpdateFile", "Abschnitt [%1] fehlt").arg(name));
            return nullptr;
        }
        return &*it;
    }

    QString required(const Section &section, const QString &key,
                     const QString &where = QStringLiteral("Update"))
    {
        const auto it = section.constFind(key.toLower());
        if (it == section.constEnd()) {
            if (error.isEmpty())
                error =
                    QCoreApplication::translate("UpdateFile", "%1 fehlt in [%2]").arg(key, where);
            return {};
        }
        return *it;
    }

    std::nullopt_t fail(const QString &what)
    {
        if (error.isEmpty())
            error = what;
        return std::nullopt;
    }
};

UpdateFileResult malformed(const QString &what)
{
    return failure(UpdateFileProblem::Malformed,
                   QCoreApplication::translate("UpdateFile", "Die Update-Datei ist fehlerhaft: %1.")
                       .arg(what));
}

} // namespace

UpdateFileResult parseUpdateFile(const QByteArray &bytes, const QByteArray &publicKey)
{
    if (publicKey.isEmpty())
        return failure(
            UpdateFileProblem::NoKey,
            QCoreApplication::translate("UpdateFile",
                                        "Dieses Programm wurde ohne Schlüssel für Updates erstellt "
                                        "und nimmt keine Updates an."));
    if (bytes.size() > maxUpdateFileBytes)
        return failure(UpdateFileProblem::NotGenuine,
                       QCoreApplication::translate(
                           "UpdateFile", "Die Update-Datei ist zu groß (mehr als %1 Bytes).")
                           .arg(maxUpdateFileBytes));
    QByteArray signedPart;
    const std::optional<QByteArray> signature = splitSignature(bytes, signedPart);
    if (!signature || !verifyEd25519(signedPart, *signature, publicKey))
        return notGenuine();

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(signedPart);
    if (decoder.hasError())
        return malformed(QCoreApplication::translate("UpdateFile", "kein gültiger UTF-8-Text"));
    Reader reader;
    const std::optional<Sections> sections = reader.read(text);
    if (!sections)
        return malformed(reader.error);
    InfoBuilder builder;
    std::optional<UpdateInfo> info = builder.build(*sections);
    if (!info)
        return malformed(builder.error);
    UpdateFileResult result;
    result.info = std::move(*info);
    return result;
}

QString currentPlatform()
{
    return QStringLiteral("linux-") + QSysInfo::buildCpuArchitecture();
}

QString quotedValue(const QString &value)
{
    constexpr qsizetype most = 40;
    if (value.size() <= most)
        return value;
    const qsizetype cut = value[most - 1].isHighSurrogate() ? most - 1 : most;
    return value.left(cut) + QChar(0x2026);
}
