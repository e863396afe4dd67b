#pragma once
// A full disk for the writes of this process, without privileges.

#include <csignal>
#include <sys/resource.h>

namespace Corvane {
namespace Test {

/**
 * While it lives, no file written by this process grows beyond @p bytes:
 * a write past that size fails (EFBIG), as a write to a full disk fails
 * (ENOSPC), and the signal the kernel sends for it (SIGXFSZ) is ignored.
 * The limit is the process's own file-size limit (RLIMIT_FSIZE), so it needs
 * no mount and no privileges, and it is lifted again when the object goes.
 * It covers every thread of the process and the children it starts.
 */
class FullDisk
{
public:
    explicit FullDisk(rlim_t bytes = 0)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_signalSaved = ::sigaction(SIGXFSZ, &ignore, &m_savedAction) == 0;
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        struct rlimit limited = m_saved;
        limited.rlim_cur = m_saved.rlim_max == RLIM_INFINITY || bytes < m_saved.rlim_max ? bytes : m_saved.rlim_max;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }

    ~FullDisk()
    {
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        if (m_signalSaved)
            ::sigaction(SIGXFSZ, &m_savedAction, nullptr);
    }

    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    /// Whether the limit is in force (a test without it has nothing to show).
    bool isActive() const { return m_active; }

private:
    struct rlimit m_saved = {};
    struct sigaction m_savedAction = {};
    bool m_active = false;
    bool m_signalSaved = false;
};

} // namespace Test
} // namespace Corvane
