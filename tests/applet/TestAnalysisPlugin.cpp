// Analysis plug-ins that misbehave, for the loader tests. Built twice:
// - without TEST_ANALYSIS_THROWS: gives no analyzer, and installs a logging
//   storage of its own while the library starts (as a plug-in with its own
//   copy of the logging library would);
// - with it: throws from createAnalyzer.
// The root object keeps the storage it was handed in "givenStorage".

#include "corvane/lib/trace/IOtdrAnalysis.h"

#include <QObject>

#include <stdexcept>

namespace {

#ifndef TEST_ANALYSIS_THROWS
struct InstallOwnStorage
{
    InstallOwnStorage()
    {
        el::Helpers::setStorage(el::base::type::StoragePointer(
            new el::base::Storage(el::LogBuilderPtr(new el::base::DefaultLogBuilder()))));
    }
} installOwnStorage;
#endif

} // namespace

class TestAnalysisPlugin : public QObject, public Corvane::IOtdrAnalysis
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IOTDRANALYSIS_IID)
    Q_INTERFACES(Corvane::IOtdrAnalysis)

public:
    Corvane::TraceAnalyzer* createAnalyzer() override
    {
#ifdef TEST_ANALYSIS_THROWS
        throw std::runtime_error("no analyzer today");
#else
        return nullptr;
#endif
    }

    void setLoggingStorage(el::base::type::StoragePointer storage) override
    {
        setProperty("givenStorage", quintptr(storage.get()));
    }
};

#include "TestAnalysisPlugin.moc"
