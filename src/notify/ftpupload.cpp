#include "notify/ftpupload.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "core/secretbytes.h"
#include "net/curltransfer.h"
#include "net/offthread.h"
#include "net/tlssession.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <optional>
#include <system_error>

namespace {

struct UrlDeleter
{
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};

bool isReplyCode(const QByteArray &code)
{
    return code.size() == 3 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The server's most recent reply, put together from the lines libcurl hands over.
class LastReply
{
public:
    void addLines(const QByteArray &data)
    {
        for (QByteArray line : data.split('\n')) {
            line.replace('\r', QByteArray());
            if (!line.isEmpty())
                addLine(line);
        }
    }
    bool isRefusal() const
    {
        return m_complete &&
               (m_lines.constFirst().startsWith('4') || m_lines.constFirst().startsWith('5'));
    }
    QString text() const { return QString::fromUtf8(m_lines.join('\n')); }

private:
    void addLine(const QByteArray &line)
    {
        if (m_complete)
            m_lines.clear();
        m_lines.append(line);
        // "550-..." goes on, "550 ..." (the first line's code and a blank) ends a reply.
        const QByteArray code = m_lines.constFirst().left(3);
        m_complete =
            isReplyCode(code) && line.startsWith(code) && (line.size() == 3 || line.at(3) == ' ');
    }

    QByteArrayList m_lines;
    bool m_complete = false;
};

struct Upload
{
    QByteArray content;
    qsizetype sent = 0;
    LastReply reply;
    QByteArray lastVerb; // of the last command sent
    bool quitting = false;
    const std::atomic_bool *abort = nullptr;
};

size_t onRead(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *upload = static_cast<Upload *>(userdata);
    const qsizetype chunk =
        std::min(qsizetype(size * count), upload->content.size() - upload->sent);
    std::memcpy(buffer, upload->content.constData() + upload->sent, size_t(chunk));
    upload->sent += chunk;
    return size_t(chunk);
}

// The debug callback sees both the commands and the replies. libcurl sends QUIT also after a
// refusal; its "221" must not hide the refusal.
int onProtocolLine(CURL *, curl_infotype type, char *data, size_t size, void *userdata)
{
    auto *upload = static_cast<Upload *>(userdata);
    const QByteArray text(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT) {
        upload->lastVerb = text.trimmed().split(' ').constFirst();
        upload->quitting = upload->lastVerb == "QUIT";
    } else if (type == CURLINFO_HEADER_IN && !upload->quitting)
        upload->reply.addLines(text);
    return 0;
}

// libcurl waits for the reply after the upload inside a single call; only this callback lets
// an abort reach it there.
int onProgress(void *userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const Upload *>(userdata)->abort->load() ? 1 : 0;
}

// A line break would end the FTP command early and start another one of the text's choosing.
void refuseLineBreaks(const FtpSettings &settings)
{
    const std::pair<const char *, const QString *> fields[] = {
        {QT_TRANSLATE_NOOP("FtpUpload", "FTP Host"), &settings.host},
        {QT_TRANSLATE_NOOP("FtpUpload", "FTP Benutzer"), &settings.user},
        {QT_TRANSLATE_NOOP("FtpUpload", "FTP Passwort"), &settings.password},
        {QT_TRANSLATE_NOOP("FtpUpload", "FTP Ziel"), &settings.target}};
    for (const auto &[caption, value] : fields) {
        if (value->contains(QLatin1Char('\r')) || value->contains(QLatin1Char('\n')))
            throw AppError(QCoreApplication::translate(
                               "FtpUpload", "Das Feld \"%1\" darf keinen Zeilenumbruch enthalten.")
                               .arg(QCoreApplication::translate("FtpUpload", caption)));
    }
}

// Read before connecting, so that a missing file leaves the remote one untouched.
QByteArray readSource(const QString &path)
{
    QByteArray content;
    int errnum = 0;
    if (!readWholeFile(path, content, errnum))
        throw AppError(
            QCoreApplication::translate("FtpUpload", "Datei %1 kann nicht geöffnet werden. %2")
                .arg(path, systemErrorText(errnum)));
    return content;
}

QString hostNotFound(const QString &host)
{
    return QCoreApplication::translate("FtpUpload", "Der FTP-Server \"%1\" wurde nicht gefunden.")
        .arg(host);
}

QString withSocketError(const QString &sentence, CURL *easy)
{
    long errnum = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &errnum);
    return errnum == 0 ? sentence : sentence + QLatin1Char(' ') + systemErrorText(int(errnum));
}

bool connected(CURL *easy)
{
    curl_off_t connectTime = 0;
    return curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK &&
           connectTime > 0;
}

QString failureText(CURLcode result, CURL *easy, const Upload &upload, const FtpSettings &settings,
                    const QString &target, const char *curlText)
{
    const LastReply &reply = upload.reply;
    if (result == CURLE_OPERATION_TIMEDOUT)
        return connected(easy)
                   ? QCoreApplication::translate("FtpUpload", "Zeitüberschreitung beim Lesen.")
                   : QCoreApplication::translate("FtpUpload", "Zeitüberschreitung der Verbindung.");
    // The refusal of AUTH TLS or PROT P is the server's reply, but the reason is what the user
    // must know. The login went through TLS; the file would not.
    if (result == CURLE_USE_SSL_FAILED && (upload.lastVerb == "PROT" || upload.lastVerb == "PBSZ"))
        return QCoreApplication::translate(
                   "FtpUpload", "Der FTP-Server lehnt die Verschlüsselung der Datenverbindung "
                                "(PROT P) ab: %1")
            .arg(reply.text());
    if (result == CURLE_USE_SSL_FAILED)
        return QCoreApplication::translate(
            "FtpUpload", "Der FTP-Server bietet keine verschlüsselte Verbindung (AUTH TLS) an.");
    if (result == CURLE_PEER_FAILED_VERIFICATION)
        return certificateFailureText(easy, settings.host);
    if (result == CURLE_SSL_CONNECT_ERROR)
        return QCoreApplication::translate(
                   "FtpUpload", "Die verschlüsselte Verbindung (TLS) zum FTP-Server konnte nicht "
                                "aufgebaut werden: %1")
            .arg(tlsReasonText(QString::fromUtf8(curlText)));
    if (reply.isRefusal())
        return reply.text();
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return hostNotFound(settings.host);
    case CURLE_COULDNT_CONNECT:
        return withSocketError(
            QCoreApplication::translate("FtpUpload", "Keine Verbindung zum FTP-Server %1 möglich.")
                .arg(settings.host),
            easy);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return withSocketError(
            QCoreApplication::translate("FtpUpload",
                                        "Die Verbindung zum FTP-Server wurde unterbrochen."),
            easy);
    case CURLE_URL_MALFORMAT:
        return QCoreApplication::translate("FtpUpload", "Das FTP-Ziel \"%1\" ist ungültig.")
            .arg(target);
    case CURLE_OUT_OF_MEMORY:
        return systemErrorText(ENOMEM);
    default:
        return QCoreApplication::translate(
                   "FtpUpload", "Der FTP-Upload ist fehlgeschlagen (libcurl-Fehler %1: %2).")
            .arg(int(result))
            .arg(QString::fromUtf8(*curlText ? curlText : curl_easy_strerror(result)));
    }
}

// The URL names the target percent-encoded; libcurl decodes it again, so that blanks, '#', '?'
// and '%' reach the STOR command as they stand.
void setAddress(CURLU *url, const FtpSettings &settings, const QString &target)
{
    const QByteArray path = '/' + QUrl::toPercentEncoding(target, "/");
    if (curl_url_set(url, CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
        curl_url_set(url, CURLUPART_PORT, QByteArray::number(settings.port).constData(), 0) !=
            CURLUE_OK ||
        curl_url_set(url, CURLUPART_PATH, path.constData(), 0) != CURLUE_OK)
        throw AppError(systemErrorText(ENOMEM));
    // Also refuses what would change the URL's meaning, like "/" or "@" in the host field.
    if (curl_url_set(url, CURLUPART_HOST, settings.host.toUtf8().constData(), 0) != CURLUE_OK)
        throw AppError(hostNotFound(settings.host));
}

} // namespace

void uploadFile(const FtpSettings &settings, const std::atomic_bool &abort)
{
    // Without a host there is nothing to connect to; an error box without a text would leave
    // the user guessing.
    if (settings.host.isEmpty())
        throw AppError(
            QCoreApplication::translate("FtpUpload", "Es ist kein FTP-Host eingetragen."));
    refuseLineBreaks(settings);
    Upload upload;
    upload.content = readSource(settings.sourcePath);
    upload.abort = &abort;
    const QString target =
        settings.target.isEmpty() ? QFileInfo(settings.sourcePath).fileName() : settings.target;

    // Outlives the easy handle, which may close its sockets when it is cleaned up.
    std::optional<CurlSocketBreaker> breaker;
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    CurlEasy easy(curl_easy_init());
    if (!url || !easy)
        throw AppError(systemErrorText(ENOMEM));
    setAddress(url.get(), settings, target);
    CURL *const handle = easy.get();
    const QByteArray user = settings.user.toUtf8();
    const SecretBytes password(settings.password);
    char curlText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_CURLU, url.get());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L); // "/a/../b" is the server's to resolve
    curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(handle, CURLOPT_PROXY, ""); // no FTP proxy, whatever the environment says
    curl_easy_setopt(handle, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(handle, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(handle, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
    curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(handle, CURLOPT_APPEND, 0L);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.content.size()));
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, onProtocolLine);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L); // feeds the debug callback, prints nothing
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &upload);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(settings.replyTimeout.count()));
    // QUIT goes out at the end of the transfer, not whenever the connection cache is emptied.
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlText);
    // libcurl waits for some replies (the one after the upload, a TLS handshake) inside one call
    // that looks at the abort flag only once a second; shutting the sockets down ends it at once.
    try {
        breaker.emplace(abort);
    } catch (const std::system_error &error) { // no thread to be had
        throw AppError(systemErrorText(error.code().value()));
    }
    breaker->attach(handle);
    if (settings.security == FtpSecurity::ExplicitTls) {
        // AUTH TLS or nothing: a server without it ends the step before the password is sent.
        curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(handle, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        useVerifiedTls(handle);
    }

    const CURLcode result = performAbortable(handle, abort);
    // A transfer cut short by the breaker fails with some network error: it was aborted.
    if (result == CURLE_ABORTED_BY_CALLBACK || (result != CURLE_OK && abort.load()))
        throw SilentAbort();
    if (result != CURLE_OK)
        throw AppError(failureText(result, handle, upload, settings, target, curlText));
}

void publishFile(const FtpSettings &settings)
{
    runThrowingStepOffUiThread(
        [settings](const std::atomic_bool &abort) { uploadFile(settings, abort); });
}
