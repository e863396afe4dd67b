/*
 * Writes the pane's current state and the LSA editing states into dynamic properties and
 * repolishes after each write, since a style sheet does not re-evaluate property selectors on its
 * own.
 */
#include "corvane/lib/ui/widget/traceview/TraceViewStyleSheetAdapters.h"

#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"

namespace Corvane {

TraceElementStyleSheetAdapter::TraceElementStyleSheetAdapter(TracePane* pane, QWidget* parent)
    : StyleSheetAdapter(parent)
    , m_pane(pane)
{
    if (pane && pane->plot())
        connect(pane->plot(), SIGNAL(currentTraceChanged(int,int)), this, SLOT(onCurrentChanged()));
}

void TraceElementStyleSheetAdapter::onCurrentChanged()
{
    // A deleted pane leaves the QPointer null and counts as not current.
    setProperty("current", m_pane && m_pane->isCurrent());
    repolish();
}

void LsaElementStyleSheetAdapter::setEditingPosition(bool editing)
{
    setProperty("editingPosition", editing);
    repolish();
}

void LsaElementStyleSheetAdapter::setEditingBegin(bool editing)
{
    setProperty("editingBegin", editing);
    repolish();
}

void LsaElementStyleSheetAdapter::setEditingEnd(bool editing)
{
    setProperty("editingEnd", editing);
    repolish();
}

} // namespace Corvane
