#pragma once

#include "core/apperror.h"
#include "notify/mailmessage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>

// How the session is protected; the numbers are those of the settings file.
enum class MailSecurity
{
    None = 0,     // plain SMTP
    StartTls = 1, // STARTTLS after EHLO, required: never falls back to plain text
    SslTls = 2    // TLS from the first byte
};

struct SmtpSettings
{
    QString host;                               // edtEmailServer
    quint16 port = 25;                          // edtEmailPort
    MailSecurity security = MailSecurity::None; // cbEmailSecurity
    QString user;                               // edtEmailUser
    QString password;                           // edtEmailPassword
    // CheckBox5: AUTH LOGIN when the server offers it and user is set; on an encrypted
    // connection AUTH PLAIN where the server offers PLAIN but not LOGIN.
    bool authenticate = true;
    // Name look-up and TCP connect together.
    std::chrono::milliseconds connectTimeout{120000};
    // How long one server reply (or the sending of one command, or the TLS handshake) may take.
    std::chrono::milliseconds replyTimeout{300000};
    QString heloName; // empty: QSysInfo::machineHostName()
};

// A reply of the server other than the expected one. The message is the reply as the server
// sent it (code and text; the lines of a multi-line reply joined by line breaks).
class SmtpReplyError : public AppError
{
public:
    SmtpReplyError(int code, QString reply) : AppError(std::move(reply)), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// One SMTP session over TCP, protected as settings.security asks: greeting, EHLO (HELO when
// refused), STARTTLS and EHLO again where chosen, AUTH if settings ask for it (see above), MAIL
// FROM, one RCPT TO per recipient in order, DATA with dot-stuffing, QUIT. content is the whole
// message (any line ends; sent with CR LF). Blocks; meant for a worker thread. Throws AppError
// (SmtpReplyError for a refusal) and SilentAbort once abort is set (seen within 100 ms). A refused
// recipient ends the session before DATA: nobody gets it.
void sendMail(const SmtpSettings &settings, const QString &sender, const QStringList &recipients,
              const QByteArray &content, const std::atomic_bool &abort);

// The e-mail step's send, for the UI thread: refuses addresses with line breaks (checkAddresses)
// and an empty host (an AppError without text) before connecting, renders the message (dated when
// it was composed, as its body) and runs sendMail on a worker thread while the calling thread
// keeps handling its events.
// Throws AppError; SilentAbort when the program quit meanwhile (the session is then aborted).
void sendNotice(const SmtpSettings &settings, const MailMessage &message);
