#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/core/navigator/NavigatorGraph.h"

namespace Tessary {

/**
 * The product's default policies: a line edit's key set is 0x6622 (Left and
 * Right may move the focus and never reach the line edit), a list view's
 * wheel set 0x4444 (the wheel steps its current row and never moves the
 * focus away). A Tessary::Slider gets a SliderNavigator.
 */
class TESSARY_EXPORT TessaryNavigatorGraph : public Corvane::NavigatorGraph
{
public:
    explicit TessaryNavigatorGraph(Corvane::Navigator* navigator);

    uint defaultKeyPressPolicies(const QWidget* widget) const override;
    uint defaultWheelPolicies(const QWidget* widget) const override;
    Corvane::NavigationNode* createNode(QWidget* widget) const override;
};

} // namespace Tessary
