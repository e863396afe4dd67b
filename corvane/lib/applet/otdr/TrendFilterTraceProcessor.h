#pragma once
// Thread: GUI thread (the OTDR applet hands it each finished trace).

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/otdr/TracePostProcessor.h"
#include "corvane/lib/trend/TrendFilter.h"

namespace Corvane {

/**
 * The OTDR applet's post-processor: replaces the samples of each finished
 * trace by their l1 trend (single-precision path of the owned filter).
 *
 * The filter starts with λ = 1 for both precisions and 40 passes for the
 * double-precision path; the owner tunes it through filter() before the
 * first trace. The header, events and link results are not touched.
 * A trend with a non-finite value never replaces the samples: they stay as
 * they were and a "FAILED" line is logged on "applet-otdr". Traces of fewer
 * than four samples come back unchanged.
 */
class CORVANE_EXPORT TrendFilterTraceProcessor : public TracePostProcessor
{
    Q_OBJECT

public:
    explicit TrendFilterTraceProcessor(QObject* parent = nullptr);
    ~TrendFilterTraceProcessor() override;

    /// The owned filter; its members are set directly.
    TrendFilter* filter() { return &m_filter; }

protected:
    void run() override;

private:
    TrendFilter m_filter;
};

} // namespace Corvane
