#pragma once

#include <QString>
#include <atomic>
#include <chrono>

// How the session is protected; the numbers are those of the settings file.
enum class FtpSecurity
{
    None = 0,       // plain FTP
    ExplicitTls = 1 // AUTH TLS before the login, data channel protected too; required
};

// The FTP channel as the settings page configures it.
struct FtpSettings
{
    QString host;
    QString user;
    QString password;
    QString sourcePath;
    QString target;    // sent unchanged with STOR; empty: the source's file name
    quint16 port = 21; // edtftpport
    FtpSecurity security = FtpSecurity::None; // cbftpsecurity
    // Up to the login, the TLS handshake after AUTH TLS included (libcurl's bound for it).
    std::chrono::milliseconds connectTimeout{120000};
    std::chrono::seconds replyTimeout{60}; // libcurl counts this one in whole seconds
};

// Uploads the source file whole, in binary, over passive IPv4 FTP (with explicit TLS where the
// settings ask for it, the certificate checked as for HTTPS), replacing the target file;
// creates no directories and ends the session with QUIT. Blocks; meant for a worker thread.
// Throws AppError with the reason (the server's reply where it refused), SilentAbort when
// aborted.
void uploadFile(const FtpSettings &settings, const std::atomic_bool &abort);

// Runs uploadFile off the UI thread while the window keeps answering, and rethrows its failure
// here. Throws SilentAbort when the program quits meanwhile.
void publishFile(const FtpSettings &settings);
