/*
 * Wraps the libcurl pieces that every transfer shares: process-wide set-up, a perform loop that
 * can be aborted, the TLS options and the text for a refused certificate. performAbortable drives
 * one easy handle through a private multi handle and detaches it at the end, so the caller may
 * perform the same handle again. CurlSocketBreaker runs a watcher thread beside the transfer; the
 * open and close callbacks it installs keep the set of live sockets under one mutex, and the
 * watcher shuts them all down once the abort flag is set.
 */
#include "net/curltransfer.h"

#include "net/tlssession.h"

#include <cstdlib>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

CurlGlobal::CurlGlobal()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

CurlGlobal::~CurlGlobal()
{
    curl_global_cleanup();
}

namespace {

// Only running out of memory keeps its own meaning; every other multi-interface error is reported
// as CURLE_FAILED_INIT.
CURLcode fromMultiCode(CURLMcode code)
{
    return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
}

} // namespace

// The multi interface lets us wake up regularly to look at the abort flag, which the easy
// interface's blocking perform would not.
CURLcode performAbortable(CURL *easy, const std::atomic_bool &abort)
{
    CURLM *multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    CURLMcode added = curl_multi_add_handle(multi, easy);
    if (added != CURLM_OK) {
        curl_multi_cleanup(multi);
        return fromMultiCode(added);
    }

    CURLcode result = CURLE_OK;
    for (;;) {
        if (abort.load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) {
            result = fromMultiCode(code);
            break;
        }
        bool done = false;
        int queued = 0;
        // All queued messages are drained each round; only a finished message for this handle ends
        // the loop, carrying the transfer's own result code.
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (running == 0) {
            // Nothing runs and nothing was reported: libcurl lost the transfer.
            result = CURLE_FAILED_INIT;
            break;
        }
        // Waits for socket activity for at most 100 ms, which bounds how long a set abort flag
        // goes unseen.
        code = curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        if (code != CURLM_OK) {
            result = fromMultiCode(code);
            break;
        }
    }
    // Removing the handle before the multi handle is cleaned up leaves the easy handle free to be
    // performed again, as get does for each redirect hop.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

void useVerifiedTls(CURL *easy)
{
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // Level 2 requires the certificate to name the host; an empty variable counts as unset.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const char *bundle = std::getenv("SSL_CERT_FILE");
    if (bundle && *bundle)
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
    const char *folder = std::getenv("SSL_CERT_DIR");
    if (folder && *folder)
        curl_easy_setopt(easy, CURLOPT_CAPATH, folder);
}

QString certificateFailureText(CURL *easy, const QString &host)
{
    long verifyResult = X509_V_OK;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    // libcurl checks the host name itself, after OpenSSL accepted the chain, and reports a
    // mismatch as an unspecified error.
    const bool nameMismatch = verifyResult == X509_V_OK || verifyResult == X509_V_ERR_UNSPECIFIED;
    return certificateErrorText(nameMismatch ? X509_V_ERR_HOSTNAME_MISMATCH : verifyResult, host);
}

// m_watcher is declared last, so the mutex, flags and socket set are built before the thread
// starts running watch().
CurlSocketBreaker::CurlSocketBreaker(const std::atomic_bool &abort)
    : m_abort(abort), m_watcher([this] { watch(); })
{}

CurlSocketBreaker::~CurlSocketBreaker()
{
    {
        // Setting the flag under the lock means the watcher either sees it before it waits or is
        // woken by the notification, so join waits at most for its current round.
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_finished.notify_all();
    m_watcher.join();
}

void CurlSocketBreaker::attach(CURL *easy)
{
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlSocketBreaker::openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlSocketBreaker::closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
}

curl_socket_t CurlSocketBreaker::openSocket(void *self, curlsocktype, curl_sockaddr *address)
{
    auto *breaker = static_cast<CurlSocketBreaker *>(self);
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket == CURL_SOCKET_BAD)
        return socket;
    const std::lock_guard lock(breaker->m_mutex);
    breaker->m_sockets.insert(socket);
    // A socket opened after the abort was seen is shut down at once, so a new connection attempt
    // fails too.
    if (breaker->m_broken)
        ::shutdown(socket, SHUT_RDWR);
    return socket;
}

int CurlSocketBreaker::closeSocket(void *self, curl_socket_t socket)
{
    auto *breaker = static_cast<CurlSocketBreaker *>(self);
    const std::lock_guard lock(breaker->m_mutex);
    breaker->m_sockets.erase(socket);
    return ::close(socket);
}

// The sockets are closed only under the lock, so a shut-down never meets a number that has
// meanwhile been given to another file.
void CurlSocketBreaker::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_finishing) {
        // m_broken makes the shutdown happen only once; sockets opened later are handled in
        // openSocket.
        if (!m_broken && m_abort.load()) {
            m_broken = true;
            for (const curl_socket_t socket : m_sockets)
                ::shutdown(socket, SHUT_RDWR);
        }
        m_finished.wait_for(lock, std::chrono::milliseconds(100));
    }
}
