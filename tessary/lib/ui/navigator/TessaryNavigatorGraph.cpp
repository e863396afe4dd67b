/*
 * Refines the base graph for three kinds of widget and leaves the rest to it. The casts also match
 * derived classes, so Tessary's own LineEdit gets the line edit policies.
 */
#include "tessary/lib/ui/navigator/TessaryNavigatorGraph.h"

#include "tessary/lib/ui/Slider.h"
#include "tessary/lib/ui/navigator/SliderNavigator.h"

#include <QLineEdit>
#include <QListView>

namespace Tessary {

TessaryNavigatorGraph::TessaryNavigatorGraph(Corvane::Navigator* navigator)
    : NavigatorGraph(navigator)
{
}

uint TessaryNavigatorGraph::defaultKeyPressPolicies(const QWidget* widget) const
{
    // The first argument fills the lowest nibble: 2, 2, 6, 6 gives 0x6622.
    if (qobject_cast<const QLineEdit*>(widget))
        return createPolicySet(2, 2, 6, 6);
    return NavigatorGraph::defaultKeyPressPolicies(widget);
}

uint TessaryNavigatorGraph::defaultWheelPolicies(const QWidget* widget) const
{
    if (qobject_cast<const QListView*>(widget))
        return createPolicySet(4, 4, 4, 4);
    return NavigatorGraph::defaultWheelPolicies(widget);
}

Corvane::NavigationNode* TessaryNavigatorGraph::createNode(QWidget* widget) const
{
    // A node from the base graph takes precedence over the slider's own.
    if (Corvane::NavigationNode* node = NavigatorGraph::createNode(widget))
        return node;
    if (auto* slider = qobject_cast<Slider*>(widget))
        return new SliderNavigator(slider);
    return nullptr;
}

} // namespace Tessary
