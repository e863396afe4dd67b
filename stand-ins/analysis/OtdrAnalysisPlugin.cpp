// The analysis plug-in's root object: makes event-detection analyzers.

#include "corvane/lib/trace/IOtdrAnalysis.h"
#include "stand-ins/analysis/OtdrEventAnalyzer.h"

#include <QObject>

class OtdrAnalysisPlugin : public QObject, public Corvane::IOtdrAnalysis
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IOTDRANALYSIS_IID)
    Q_INTERFACES(Corvane::IOtdrAnalysis)

public:
    Corvane::TraceAnalyzer* createAnalyzer() override { return new Tessary::Analysis::OtdrEventAnalyzer; }

    // The logging library lives once, in corvane, which this plug-in shares
    // with the host; adopting the host's storage keeps that true even for a
    // host that hands over a storage of its own.
    void setLoggingStorage(el::base::type::StoragePointer storage) override
    {
        if (storage)
            el::Helpers::setStorage(storage);
    }
};

#include "OtdrAnalysisPlugin.moc"
