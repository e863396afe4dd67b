#pragma once
// Thread: the test's main thread.

#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace Corvane {
namespace Test {

/// Sends one of this process's standard streams (a file descriptor such as
/// STDOUT_FILENO) into a temporary file for as long as it lives.
class StreamCapture
{
public:
    explicit StreamCapture(int fd)
        : m_fd(fd)
    {
        flushAll();
        m_file.open();
        m_saved = ::dup(m_fd);
        ::dup2(m_file.handle(), m_fd);
    }
    ~StreamCapture() { restore(); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    /// Ends the capture and returns what was written.
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    static void flushAll()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }

    void restore()
    {
        if (m_saved < 0)
            return;
        flushAll();
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    int m_fd;
    int m_saved = -1;
    QTemporaryFile m_file;
};

} // namespace Test
} // namespace Corvane
