#pragma once
// Thread: GUI thread of the test program.

#include <QString>
#include <QTemporaryDir>

namespace Corvane {
namespace Test {

/**
 * The environment every test program runs in: a fresh temporary directory
 * as TESSARY_ROOT (with etc/tessary, usr/lib/tessary and usr/share/tessary
 * made), a fresh temporary working directory, and the loggers registered on
 * standard output. Nothing a test does touches the machine's system paths.
 */
class Environment
{
public:
    Environment();
    ~Environment();

    /// The temporary TESSARY_ROOT.
    QString root() const { return m_root.path(); }
    /// The temporary working directory.
    QString workingDirectory() const { return m_work.path(); }

    /// The repository's source folder (for test data).
    static QString sourceDir();
    /// The built tree laid out as an installed instrument.
    static QString builtTree();

    static Environment* instance();

private:
    QTemporaryDir m_root;
    QTemporaryDir m_work;
    QString m_previousDirectory;
};

} // namespace Test
} // namespace Corvane
