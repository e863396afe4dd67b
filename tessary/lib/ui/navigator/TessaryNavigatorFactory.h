#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/core/navigator/NavigatorFactory.h"

namespace Tessary {

/**
 * The product's navigator factory: the product graph (line edits leave by
 * Left and Right, lists keep the wheel, sliders get their node), the jog
 * wheel's modifier set, not enforced, and back-tracking off. The UI
 * controller owns one; screens, dialogs and keyboards take their
 * navigators from it.
 */
class TESSARY_EXPORT TessaryNavigatorFactory : public Corvane::NavigatorFactory
{
public:
    TessaryNavigatorFactory() = default;

    Corvane::NavigatorGraph* createGraph(Corvane::Navigator* navigator) const override;
    void configure(Corvane::Navigator* navigator) const override;
};

} // namespace Tessary
