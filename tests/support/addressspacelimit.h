#pragma once

#include <QFile>
#include <sys/resource.h>
#include <unistd.h>

// Lets the process map only a little more memory than it has mapped now, while it lives: a
// large allocation then fails as when memory runs out. AddressSanitizer's allocator ends the
// process instead, so this serves builds without it.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(rlim_t headroom)
    {
        getrlimit(RLIMIT_AS, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = mappedBytes() + headroom;
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_old); }
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

private:
    rlimit m_old = {};

    // The first figure of statm: the pages mapped, which the limit counts.
    static rlim_t mappedBytes()
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        return statm.readLine().split(' ').value(0).toULongLong() * rlim_t(sysconf(_SC_PAGESIZE));
    }
};
