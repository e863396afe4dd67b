/*
 * Builds a ready navigator in a fixed chain: create() calls construct(), sets the parent, and
 * build() then asks each virtual create step for one part and hands it to the navigator. The
 * graph, the event filter and the finders get the navigator in their constructors; the partitioner
 * does not. A root widget goes in only through the two-argument create(), once the rest is in
 * place. Nothing is kept between calls.
 */
#include "corvane/lib/core/navigator/NavigatorFactory.h"

#include "corvane/lib/core/navigator/ExpandingFinders.h"
#include "corvane/lib/core/navigator/NarrowFinder.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/core/navigator/NavigatorEventFilter.h"
#include "corvane/lib/core/navigator/NavigatorGraph.h"
#include "corvane/lib/core/navigator/NavigatorPartitioner.h"
#include "corvane/lib/core/navigator/WideFinder.h"

namespace Corvane {

NavigatorFactory::~NavigatorFactory() = default;

Navigator* NavigatorFactory::create(QWidget* root, QObject* parent) const
{
    Navigator* navigator = create(parent);
    navigator->setRootWidget(root);
    return navigator;
}

Navigator* NavigatorFactory::create(QObject* parent) const
{
    Navigator* navigator = construct();
    navigator->setParent(parent);
    build(navigator);
    return navigator;
}

// Works on a navigator that already exists, so one that did not come from construct() can be
// equipped too. configure() refers to finders by index and therefore relies on the list set just
// before it.
void NavigatorFactory::build(Navigator* navigator) const
{
    navigator->setPartitioner(createPartitioner(navigator));
    navigator->setGraph(createGraph(navigator));
    navigator->setEventFilterProxy(createEventFilter(navigator));
    navigator->setFinders(createFinders(navigator));
    configure(navigator);
}

Navigator* NavigatorFactory::construct() const
{
    return new Navigator;
}

NavigatorGraph* NavigatorFactory::createGraph(Navigator* navigator) const
{
    return new NavigatorGraph(navigator);
}

NavigatorEventFilter* NavigatorFactory::createEventFilter(Navigator* navigator) const
{
    return new NavigatorEventFilter(navigator);
}

QList<NeighborFinder*> NavigatorFactory::createFinders(Navigator* navigator) const
{
    // A finder's position in this list is its index, so an override has to keep the order:
    // configure() picks the narrow finder by Navigator::NarrowFinderIndex.
    return {new NarrowFinder(navigator), new WideFinder(navigator), new ExpandingPerpendicularFinder(navigator),
            new ExpandingParallelFinder(navigator), new StripFinder(navigator)};
}

NavigatorPartitioner* NavigatorFactory::createPartitioner(Navigator*) const
{
    return new NavigatorPartitioner;
}

void NavigatorFactory::configure(Navigator* navigator) const
{
    navigator->setEdgeBehavior(Navigator::LeftEdge, Navigator::Wrap);
    navigator->setEdgeBehavior(Navigator::RightEdge, Navigator::Wrap);
    navigator->setEdgeBehavior(Navigator::TopEdge, Navigator::Wrap);
    navigator->setEdgeBehavior(Navigator::BottomEdge, Navigator::Wrap);
    navigator->assignFinders(Navigator::NarrowFinderIndex, Navigator::NarrowFinderIndex, Navigator::NarrowFinderIndex,
                             Navigator::NarrowFinderIndex);
    navigator->setWheelModifier(Qt::NoModifier);
    navigator->setEnforceWheelModifier(false);
    navigator->setBackTrackingEnabled(true);
    navigator->setPreferStrictSearch(true);
}

} // namespace Corvane
