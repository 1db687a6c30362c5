#pragma once

#include "net/httpget.h"
#include "update/updatefile.h"

#include <QString>
#include <atomic>

// Where the update file lies and the key that must have signed it.
struct UpdateSource
{
    QString fileUrl;      // empty: nothing is asked
    QByteArray publicKey; // raw Ed25519 key; empty: this build takes no updates
};

// "http://" + web host + "/secure/QuilmIP.INF" and the key of this build.
UpdateSource defaultUpdateSource();

// The running program's version, "5.0.0.0".
QString runningVersion();

enum class UpdateStatus
{
    Unreachable,  // the update file could not be fetched
    NoUpdateFile, // the server answered, but without an update file
    Rejected,     // fetched, but not usable: no key, not genuine, malformed
    Current,      // genuine, and not newer than the running program
    NoDownload,   // genuine and newer, but without a download for this platform: no update here
    Available     // genuine and newer, with a download for this platform
};

struct UpdateCheckResult
{
    UpdateStatus status = UpdateStatus::Unreachable;
    UpdateFileProblem problem = UpdateFileProblem::None;
    QString error; // German, for Unreachable, NoUpdateFile and Rejected
    UpdateInfo info;
    UpdateDownload download; // this platform's entry, when Available
};

// One GET of the update file (user agent "TWebUpdate", the lookup's bounds) and its check.
// Blocks; meant for a worker thread.
UpdateCheckResult checkForUpdate(const UpdateSource &source, const ProxySettings &proxy,
                                 const std::atomic_bool &abort);
