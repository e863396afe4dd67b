#include "corvane/lib/trace/TraceFileManager.h"

namespace Corvane {

TraceFileManager::TraceFileManager(QObject* parent)
    : QObject(parent)
{
}

TraceFileManager::~TraceFileManager() = default;

bool TraceFileManager::isModified(Trace* trace) const
{
    // No trace is open yet, and a trace that is not open counts as modified.
    Q_UNUSED(trace);
    return true;
}

QString TraceFileManager::filePathOf(Trace* trace) const
{
    Q_UNUSED(trace);
    return QString();
}

} // namespace Corvane
