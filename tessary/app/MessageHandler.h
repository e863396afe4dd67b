#pragma once
// Thread: any (Qt calls the handler on the thread that emits the message).

#include <QString>
#include <QtGlobal>

namespace Tessary {

/**
 * Qt's message handler of the main program: every Qt message goes to
 * standard output as one line, flushed at once. The warning Qt gives when an
 * event filter lives in another thread is dropped; a fatal message is written
 * and then aborts the process, without shut-down.
 */
class MessageHandler
{
public:
    /// The warning that never reaches standard output.
    static const char* const droppedWarning;

    /// Installs output() as Qt's message handler and keeps the one before it.
    static void install();

    /// The handler itself.
    static void output(QtMsgType type, const QMessageLogContext& context, const QString& message);

    /// The handler that was installed before install() (kept, never called).
    static QtMessageHandler previousHandler() { return s_previous; }

private:
    static QtMessageHandler s_previous;
};

} // namespace Tessary
