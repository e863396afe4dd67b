#pragma once
// Makes a folder closed to writes for the calling thread while the object
// lives: the folder loses its write bits and, for a process running as root,
// the thread gives up the capabilities that pass over file permissions
// (taken back at the end), so that a write there fails with "permission
// denied" as it does on an instrument for a user's program.

#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Corvane {
namespace Test {

class NoFileOverride
{
public:
    explicit NoFileOverride(const QString& folder)
        : m_folder(QFile::encodeName(folder))
    {
        struct stat info;
        if (::stat(m_folder.constData(), &info) != 0)
            return;
        m_mode = info.st_mode & 07777;
        if (::chmod(m_folder.constData(), m_mode & ~mode_t(0222)) != 0)
            return;
        m_chmodded = true;
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        const unsigned overriding =
            (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        lowered[0].effective &= ~overriding;
        m_capsLowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }

    ~NoFileOverride()
    {
        if (m_capsLowered)
            ::syscall(SYS_capset, &m_header, m_saved);
        if (m_chmodded)
            ::chmod(m_folder.constData(), m_mode);
    }

    NoFileOverride(const NoFileOverride&) = delete;
    NoFileOverride& operator=(const NoFileOverride&) = delete;

    /// Whether a write in the folder now fails for this thread.
    bool isActive() const { return m_chmodded && (m_capsLowered || ::geteuid() != 0); }

private:
    QByteArray m_folder;
    mode_t m_mode = 0;
    bool m_chmodded = false;
    bool m_capsLowered = false;
    __user_cap_header_struct m_header = {};
    __user_cap_data_struct m_saved[2] = {};
};

} // namespace Test
} // namespace Corvane
