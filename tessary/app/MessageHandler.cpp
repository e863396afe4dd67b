/*
 * Replaces Qt's message output with a plain stdout writer that drops one known warning; the filter
 * and the writing both sit in one static function that needs no object.
 */
#include "tessary/app/MessageHandler.h"

#include <cstdio>
#include <cstdlib>

namespace Tessary {

// Compared whole and case-sensitively, and only against warnings: the same text at another
// severity is still written.
const char* const MessageHandler::droppedWarning =
    "QCoreApplication: Object event filter cannot be in a different thread.";

QtMessageHandler MessageHandler::s_previous = nullptr;

void MessageHandler::install()
{
    s_previous = qInstallMessageHandler(&MessageHandler::output);
}

void MessageHandler::output(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg && message == QLatin1String(droppedWarning))
        return;

    // One write per message, so that lines from several threads never mix.
    QByteArray line = message.toLocal8Bit();
    line += '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);

    if (type == QtFatalMsg)
        std::abort();
}

} // namespace Tessary
