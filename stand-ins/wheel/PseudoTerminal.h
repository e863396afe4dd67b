#pragma once
// Thread: the thread that owns it.

#include <QByteArray>
#include <QString>

namespace Sim {

/**
 * A pseudo-terminal pair: the slave side stands in for the jog wheel's
 * serial device (open it by slavePath()), the master side sends its bytes.
 */
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();

    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    /// Opens a new pair; false (with errorString()) when the system has none to give.
    bool open();
    bool isOpen() const { return m_master >= 0; }
    /// The path of the slave side ("/dev/pts/N").
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

    /// Writes every byte to the master side; false when not all went out.
    bool send(const QByteArray& bytes);
    /// What the slave side wrote, waiting at most @p timeoutMs for the first byte.
    QByteArray readAvailable(int timeoutMs);
    /// Closes the master side: readers of the slave see a hang-up.
    void close();

    /// The bytes of a command line: decimal byte values, "cw" (one step forward, 3) or "ccw" (one step back, 0).
    static bool parse(const QByteArray& line, QByteArray* bytes, QString* error);

private:
    int m_master = -1;
    QString m_slavePath;
    QString m_error;
};

} // namespace Sim
