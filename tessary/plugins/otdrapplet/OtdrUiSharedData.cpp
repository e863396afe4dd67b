#include "tessary/plugins/otdrapplet/OtdrUiSharedData.h"

#include "tessary/lib/ui/widget/otdr/TraceEventIconProvider.h"

#include "corvane/lib/ui/widget/traceview/StyleSheetableTraceViewStyle.h"

namespace Tessary {

OtdrUiSharedData::OtdrUiSharedData()
    : m_iconProviderFactory(new TraceEventIconProviderFactory(nullptr))
    , m_traceViewStyle(new Corvane::StyleSheetableTraceViewStyle(nullptr))
{
}

OtdrUiSharedData::~OtdrUiSharedData()
{
    if (m_traceViewStyle && !m_traceViewStyle->parent())
        delete m_traceViewStyle.data();
    if (m_iconProviderFactory && !m_iconProviderFactory->parent())
        delete m_iconProviderFactory.data();
}

void OtdrUiSharedData::setIconProviderFactory(TraceEventIconProviderFactory* factory)
{
    if (factory == m_iconProviderFactory)
        return;
    // Providers made by the old factory may still be in use; they do not
    // depend on it, but the caller may still hold it during this event.
    if (m_iconProviderFactory && !m_iconProviderFactory->parent())
        m_iconProviderFactory->deleteLater();
    m_iconProviderFactory = factory;
}

} // namespace Tessary
