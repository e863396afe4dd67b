/*
 * Gives the style factory polish and unpolish hooks that do nothing unless overridden.
 */
#include "corvane/lib/ui/widget/traceview/TraceViewStyle.h"

namespace Corvane {

TraceViewStyle::TraceViewStyle(QObject* parent)
    : QObject(parent)
{
}

void TraceViewStyle::polish(TracePlotWidget*)
{
}

void TraceViewStyle::unpolish(TracePlotWidget*)
{
}

} // namespace Corvane
