#include "corvane/lib/applet/otdr/TrendFilterTraceProcessor.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/Trace.h"

#include <cmath>

namespace Corvane {

TrendFilterTraceProcessor::TrendFilterTraceProcessor(QObject* parent)
    : TracePostProcessor(parent)
{
    m_filter.lambda = 1.0;
    m_filter.lambdaF = 1.0f;
    m_filter.maxIterations = 40;
}

TrendFilterTraceProcessor::~TrendFilterTraceProcessor() = default;

void TrendFilterTraceProcessor::run()
{
    CLOG(TRACE, "applet-otdr") << "trend filter post-processing";
    Trace* const current = trace();
    CORVANE_CHECK(current, "applet-otdr", return);

    // The iterator holds the trace's mutex from the read of the samples to
    // the write of their trend, so no other thread can change them in between
    // (setData takes the same recursive mutex again).
    const Trace::Iterator samples(current);
    const int n = int(samples.end() - samples.begin());
    Trace::Data trend(n);
    m_filter.filter(n, samples.begin(), trend.data());

    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(trend[i])) {
            CLOG(WARNING, "applet-otdr") << "FAILED to replace the samples of the trace by their trend: sample" << i
                                         << "of" << n << "is not finite; the samples are kept";
            return;
        }
    }
    current->setData(trend);
}

} // namespace Corvane
