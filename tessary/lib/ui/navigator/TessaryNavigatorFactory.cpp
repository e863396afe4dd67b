#include "tessary/lib/ui/navigator/TessaryNavigatorFactory.h"

#include "corvane/lib/core/navigator/Navigator.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/navigator/TessaryNavigatorGraph.h"

namespace Tessary {

Corvane::NavigatorGraph* TessaryNavigatorFactory::createGraph(Corvane::Navigator* navigator) const
{
    return new TessaryNavigatorGraph(navigator);
}

void TessaryNavigatorFactory::configure(Corvane::Navigator* navigator) const
{
    // The framework's edges, finders and strict search, with the jog
    // wheel's modifiers and without back-tracking.
    NavigatorFactory::configure(navigator);
    navigator->setWheelModifier(TessaryUi::WheelModifier);
    navigator->setBackTrackingEnabled(false);
}

} // namespace Tessary
