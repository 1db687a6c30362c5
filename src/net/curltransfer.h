#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

// Initialises libcurl once for the process; create one before any thread uses curl.
class CurlGlobal
{
public:
    CurlGlobal();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal &) = delete;
    CurlGlobal &operator=(const CurlGlobal &) = delete;
};

// Performs the easy handle's transfer and returns its result. Polls the abort flag at least
// every 100 ms; an aborted transfer returns CURLE_ABORTED_BY_CALLBACK.
CURLcode performAbortable(CURL *easy, const std::atomic_bool &abort);

struct CurlEasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// TLS as every channel speaks it: TLS 1.2 at least, the server's certificate checked against
// the system's store by OpenSSL's rules, as for the SMTP client: SSL_CERT_FILE and SSL_CERT_DIR,
// where set, take the place of the system's bundle and folder (libcurl would ignore both).
void useVerifiedTls(CURL *easy);

// The reason, in the run's language, why libcurl refused the server's certificate
// (CURLE_PEER_FAILED_VERIFICATION); host is the name it had to match.
QString certificateFailureText(CURL *easy, const QString &host);

// Some of libcurl's steps block inside one call and look at no callback meanwhile (the TLS
// handshake after FTP's AUTH TLS, bounded only by the connect time-out). While it lives, this
// watches the abort flag and, once it is set, shuts down the sockets of the handles it is attached
// to, which ends any such wait at once.
class CurlSocketBreaker
{
public:
    explicit CurlSocketBreaker(const std::atomic_bool &abort);
    ~CurlSocketBreaker();
    CurlSocketBreaker(const CurlSocketBreaker &) = delete;
    CurlSocketBreaker &operator=(const CurlSocketBreaker &) = delete;

    // The easy handle opens and closes its sockets through this object from now on.
    void attach(CURL *easy);

private:
    static curl_socket_t openSocket(void *self, curlsocktype, curl_sockaddr *address);
    static int closeSocket(void *self, curl_socket_t socket);
    void watch();

    const std::atomic_bool &m_abort;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_finishing = false;
    bool m_broken = false;
    std::set<curl_socket_t> m_sockets;
    std::thread m_watcher;
};
